#include "RunEnding.h"

namespace kyrno {

namespace {

// A slow heater is a warning: the run goes on and may still complete.
constexpr std::string_view kSlowHeater = "heating too slow";

// An abort's cause as the outcome says it: the operator's "Abort" and "Close Comms" both stop
// a run by hand; the trap removed, the line lost and the program's end are outcomes of their own.
std::string abortOutcome(std::string_view cause) {
    if (cause == "operator" || cause == "link closed") return "aborted by the operator";
    return std::string(cause);
}

}  // namespace

void RunEnding::take(RunEvent event, std::string_view detail) {
    if (runEnd_) return;
    if (event == RunEvent::RunEnd) {
        runEnd_ = std::string(detail);
        return;
    }
    if (analysisEnded_) return;
    switch (event) {
        case RunEvent::EndOfAnalysis:
            analysisEnded_ = true;
            break;
        case RunEvent::Abort:
            if (!cause_) cause_ = abortOutcome(detail);
            break;
        case RunEvent::Error:
            if (!error_ && detail != kSlowHeater) error_ = std::string(detail);
            break;
        default:
            break;
    }
}

void RunEnding::join(const RunEnding& later) {
    if (closed()) return;
    if (!cause_) cause_ = later.cause_;
    if (!error_) error_ = later.error_;
    analysisEnded_ = later.analysisEnded_;
    runEnd_ = later.runEnd_;
}

std::string RunEnding::outcome(std::string_view whenNone) const {
    if (runEnd_) return *runEnd_;
    if (cause_) return *cause_;
    if (error_) return "controller error " + *error_;
    return std::string(analysisEnded_ ? "completed" : whenNone);
}

}  // namespace kyrno
