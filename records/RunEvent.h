#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace kyrno {

// What a line of the run record tells. Each event is spelt once, here: the record writes it so,
// and every reader of the record, and every view that follows the runs as they go, knows it by
// this value alone.
enum class RunEvent : std::uint8_t {
    Open,             // the controller's line opened
    Ready,            // the controller stands by at set point 2
    Close,            // the controller's line closed; detail: by whom or why
    RunStart,         // detail: the run's kind ("trap", "tune SP1", "tune SP2")
    Temperature,      // a reading, in the temperature field
    SoakStart,        // the trap reached set point 1: the soak time runs
    SoakEnd,          // the soak time is over, or the heating stopped during it
    TuneEnd,          // a tune is over: the heater goes back to set point 2
    TemperatureDown,  // the trap has nearly cooled to set point 2
    EndOfAnalysis,    // the trap has cooled to set point 2
    Abort,            // the heating stopped early; detail: why
    Error,            // one of the controller's errors; detail: its name
    RunEnd,           // the run's last line; detail: its outcome
};

// The event as the record spells it: "run start", "soak end", ...
std::string_view eventText(RunEvent event);
// The event a record's text spells; none for a text no event has.
std::optional<RunEvent> eventOf(std::string_view text);

}  // namespace kyrno
