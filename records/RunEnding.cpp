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

void RunEnding::take(std::string_view event, std::string_view detail) {
    if (runEnd_) return;
    if (event == "run end") {
        runEnd_ = std::string(detail);
    } else if (analysisEnded_) {
        return;
    } else if (event == "end of analysis") {
        analysisEnded_ = true;
    } else if (event == "abort") {
        if (!cause_) cause_ = abortOutcome(detail);
    } else if (event == "error" && detail != kSlowHeater) {
        if (!error_) error_ = std::string(detail);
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
