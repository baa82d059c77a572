#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kyrno {

// How much of a run the detector followed: its line stayed and it answered each of the run's
// commands; or some went unanswered, its line open; or its line was lost (the window said so) or
// could not be written.
enum class DetectorFollowed : std::uint8_t { Throughout, Silent, Lost };

// A run's outcome as its "run end" line says it: what ended the run, then, when the detector did
// not follow the whole of it, what became of the detector: "completed (detector lost)". No comma:
// the line's last field stays unquoted.
std::string runOutcome(std::string_view cause, DetectorFollowed detector);
// What ended the run, without what became of the detector: "completed".
std::string_view outcomeCause(std::string_view outcome);

}  // namespace kyrno
