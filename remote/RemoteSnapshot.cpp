#include "RemoteSnapshot.h"

#include "RunOutcome.h"

namespace kyrno::remote {

// A local time's text carries no offset by itself: the same time at its offset does.
std::string isoTimeWithOffset(const QDateTime& at) {
    return at.toOffsetFromUtc(at.offsetFromUtc()).toString(Qt::ISODate).toStdString();
}

std::string_view lineStateName(LineState state) {
    switch (state) {
        case LineState::Up:
            return "up";
        case LineState::Lost:
            return "lost";
        case LineState::Closed:
            return "closed";
    }
    return "closed";
}

std::string_view verdictName(RemoteSnapshot::Health::Verdict verdict) {
    switch (verdict) {
        case RemoteSnapshot::Health::Verdict::Unjudged:
            return "unjudged";
        case RemoteSnapshot::Health::Verdict::Usual:
            return "usual";
        case RemoteSnapshot::Health::Verdict::Slower:
            return "slower";
    }
    return "unjudged";
}

// The heater left under the controller's charge by a fault is an error; a run somebody or
// something stopped on purpose is aborted.
std::string_view outcomeClass(std::string_view outcome) {
    // A run the detector missed part of still ended as its cause says.
    const std::string_view cause = outcomeCause(outcome);
    if (cause == "completed") return "completed";
    if (cause.starts_with("controller error") || cause == "line lost") return "error";
    return "aborted";
}

std::string_view runKindClass(std::string_view kind) {
    return kind.starts_with("tune") ? "tune" : "trap";
}

}  // namespace kyrno::remote
