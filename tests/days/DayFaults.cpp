#include "DayFaults.h"

namespace kyrno::days {

DayFaults DayFaults::random(DayRandom& random) {
    DayFaults faults;
    // The link allows an answer within its poll period of 990 ms from the request going out; the
    // request's and the echo's 8 bytes take 17 ms on the line at the day's 9600 baud, and a
    // controller that also splits its replies sends the second piece 50 ms later.
    if (random.chance(0.2)) faults.lateBy = random.millisecondsBetween(500, 920);
    faults.silentFromOpen = random.chance(0.15);
    return faults;
}

}  // namespace kyrno::days
