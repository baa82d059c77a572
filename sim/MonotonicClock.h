#pragma once

#include <ctime>

namespace kyrno {

// Seconds on CLOCK_MONOTONIC: kyrno-sim's log is stamped with it, so a client on the same machine
// can set the log beside its own times.
inline double monotonicSeconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

}  // namespace kyrno
