#pragma once

#include <chrono>

namespace kyrno {

// Monotonic time as the runtime sees it: wall-clock based on the real runtime, virtual in tests.
using Duration = std::chrono::nanoseconds;
using TimePoint = std::chrono::time_point<std::chrono::steady_clock, Duration>;

using std::chrono::milliseconds;
using std::chrono::seconds;

// The serial-port triggers count time in ticks of 55 ms.
inline constexpr Duration kTick = milliseconds(55);

inline constexpr Duration ticks(int count) {
    return kTick * count;
}

}  // namespace kyrno
