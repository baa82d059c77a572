#pragma once

#include <functional>
#include <string>
#include <vector>

#include "DayChecks.h"
#include "DayFaults.h"
#include "DayRandom.h"
#include "DayRig.h"
#include "DayTrace.h"

namespace kyrno::days {

// What a day's actions reach: the rig, the day's chance, its trace and its checks, and the
// runtime's timers for what an action leaves to come later (a fault healed, a key released).
struct DayContext {
    DayRig& rig;
    DayRandom& random;
    DayTrace& trace;
    DayChecks& checks;
    // The controller's ways of the day, and the chance that draws what they bring.
    const DayFaults& faults;
    DayRandom& faultRandom;
    // Runs a later part of an action at a virtual time from now, unless the day is over by then.
    std::function<void(Duration, std::function<void()>)> later;

    // Traced and noted as a stimulus.
    void did(const std::string& what);
};

// Who can act when: the operator only while no box or dialog is up (the window behind a modal
// box takes no clicks); the instruments and a termination request at any moment.
enum class Actor { Operator, Device, Termination };

struct DayAction {
    std::string name;
    Actor actor;
    double weight;
    std::function<bool(DayContext&)> applies;
    std::function<void(DayContext&)> perform;
};

// Every operator action of the window and the controller's front panel, every device event of
// both instruments, and the termination request.
const std::vector<DayAction>& dayActions();
const DayAction& dayAction(const std::string& name);

// The operator asks the window to close: "Exit" from the menu, or any other way (the title bar's
// close, Alt+F4).
void requestClose(DayContext& context, const std::string& how);

// The operator's help with the instruments at the end of a day: every device plugged in and
// healthy, both gases present, the trap out.
void healEverything(DayContext& context);

}  // namespace kyrno::days
