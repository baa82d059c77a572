#pragma once

// The stage of the accessory's work as the window follows it: one value, changed only by the
// window's transition function, from which the run flags, the menus and the lamps follow. And
// what became of the last trap run's trap, which outlives its run.

#include <cstdint>
#include <string_view>

namespace kyrno {

enum class RunStage : std::uint8_t {
    Closed,        // the controller's line closed, or gone
    SettingUp,     // behind the wait dialog while the controller is set up
    NotReady,      // the line open, the set-up over without the controller ready
    Ready,         // the heater stands by: a trap seen four times starts a run
    Resting,       // the controller's idle time-out: no run until "Idle" sets it up again
    TrapStarting,  // a trap run: set point 1 going out
    TrapHeating,   // the trap heating to set point 1 ("Hot")
    TrapSoaking,   // the soak time runs ("Soak")
    TrapCooling,   // the heating over (the soak's end or an abort): cooling to set point 2
    Tuning,        // a tune, from its start to its end of analysis
    TuneAborting,  // a tune the operator aborted, until its end of analysis
};

// A trap run's trap, from its run's start until the detector reports it out.
enum class RunTrap : std::uint8_t {
    Out,          // no run's trap is in
    In,           // the trap of the run going on, or of the last run, which ended
    MustComeOut,  // the trap of a run that never reached its end: no run starts on it
};

constexpr bool isTrapRun(RunStage stage) {
    return stage == RunStage::TrapStarting || stage == RunStage::TrapHeating ||
           stage == RunStage::TrapSoaking || stage == RunStage::TrapCooling;
}

constexpr bool isTune(RunStage stage) {
    return stage == RunStage::Tuning || stage == RunStage::TuneAborting;
}

constexpr bool isRunStage(RunStage stage) {
    return isTrapRun(stage) || isTune(stage);
}

// The heater is not yet told to leave set point 1 of its own accord: an abort ends it.
constexpr bool isTrapHeating(RunStage stage) {
    return stage == RunStage::TrapStarting || stage == RunStage::TrapHeating ||
           stage == RunStage::TrapSoaking;
}

constexpr std::string_view stageName(RunStage stage) {
    switch (stage) {
        case RunStage::Closed:
            return "closed";
        case RunStage::SettingUp:
            return "setting up";
        case RunStage::NotReady:
            return "not ready";
        case RunStage::Ready:
            return "ready";
        case RunStage::Resting:
            return "resting";
        case RunStage::TrapStarting:
            return "trap run starting";
        case RunStage::TrapHeating:
            return "trap run heating";
        case RunStage::TrapSoaking:
            return "trap run soaking";
        case RunStage::TrapCooling:
            return "trap run cooling";
        case RunStage::Tuning:
            return "tuning";
        case RunStage::TuneAborting:
            return "tune aborting";
    }
    return "?";
}

}  // namespace kyrno
