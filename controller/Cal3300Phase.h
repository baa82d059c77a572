#pragma once

// The phase the controller component is in: one value, written only by its transition function.
// Each phase says what the controller has been told (its set point and PID set) and what the
// poll asks for while it lasts.

#include <cstdint>
#include <string_view>

namespace kyrno {

enum class Cal3300Phase : std::uint8_t {
    Closed,         // no line
    Open,           // the line is open, the controller not set up
    SettingUp,      // set point 2 with its PID set sent; ready once the trap is at set point 2
    Standby,        // set point 2 in force between runs
    Heating,        // a run: set point 1 with its PID set and the ramp
    Soaking,        // a run at set point 1: the soak time runs
    Stopping,       // a run's heating over (its soak's end, an abort): set point 2 goes out next
    CoolingDown,    // a run or tune over: set point 2 until the trap is at it
    TunePreparing,  // a tune: its target written, the trap on its way to it
    Tuning,         // the tune command in force at the target
    TuneReadBack,   // the tune ended: its PID values are read back, the poll paused
    TuneEnding,     // a tune over or aborted: set point 2 follows a poll period on
    LineLost,       // the line's device went away; "Open Comms" takes it up again
};

constexpr std::string_view phaseName(Cal3300Phase phase) {
    switch (phase) {
        case Cal3300Phase::Closed:
            return "closed";
        case Cal3300Phase::Open:
            return "open";
        case Cal3300Phase::SettingUp:
            return "setting up";
        case Cal3300Phase::Standby:
            return "standby";
        case Cal3300Phase::Heating:
            return "heating";
        case Cal3300Phase::Soaking:
            return "soaking";
        case Cal3300Phase::Stopping:
            return "stopping";
        case Cal3300Phase::CoolingDown:
            return "cooling down";
        case Cal3300Phase::TunePreparing:
            return "tune preparing";
        case Cal3300Phase::Tuning:
            return "tuning";
        case Cal3300Phase::TuneReadBack:
            return "tune read-back";
        case Cal3300Phase::TuneEnding:
            return "tune ending";
        case Cal3300Phase::LineLost:
            return "line lost";
    }
    return "?";
}

}  // namespace kyrno
