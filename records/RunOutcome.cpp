/*
 * Builds a run's outcome from its cause and an optional detector note, and strips that note again;
 * both directions share the same two constants, so their texts cannot drift apart.
 */
#include "RunOutcome.h"

namespace kyrno {

namespace {

constexpr std::string_view kDetectorSilent = " (detector silent)";
constexpr std::string_view kDetectorLost = " (detector lost)";

}  // namespace

std::string runOutcome(std::string_view cause, DetectorFollowed detector) {
    std::string outcome(cause);
    if (detector == DetectorFollowed::Silent) outcome += kDetectorSilent;
    if (detector == DetectorFollowed::Lost) outcome += kDetectorLost;
    return outcome;
}

std::string_view outcomeCause(std::string_view outcome) {
    for (const std::string_view note : {kDetectorSilent, kDetectorLost}) {
        // "completed (detector lost)" has 25 characters; dropping the 16-character note leaves
        // "completed".
        if (outcome.ends_with(note)) return outcome.substr(0, outcome.size() - note.size());
    }
    return outcome;
}

}  // namespace kyrno
