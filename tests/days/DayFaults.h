#pragma once

#include "DayRandom.h"

namespace kyrno::days {

// The controller's ways a day keeps whole: drawn once, from a chance of their own, so that a day
// without them is the day its seed always gave.
struct DayFaults {
    // Each reply comes this long after its request, all day: within the 990 ms poll period, as
    // the controller may. Zero for a quick controller.
    Duration lateBy{};
    // "Open Comms" may find the controller silent, and silent it stays for a stretch.
    bool silentFromOpen = false;

    static DayFaults random(DayRandom& random);
};

}  // namespace kyrno::days
