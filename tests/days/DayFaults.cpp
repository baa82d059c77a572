#include "DayFaults.h"

namespace kyrno::days {

DayFaults DayFaults::random(DayRandom& random) {
    DayFaults faults;
    if (random.chance(0.2)) faults.lateBy = random.millisecondsBetween(500, 990);
    faults.silentFromOpen = random.chance(0.15);
    return faults;
}

}  // namespace kyrno::days
