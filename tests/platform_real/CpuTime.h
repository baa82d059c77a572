#pragma once

#include <sys/resource.h>

#include "Time.h"

namespace kyrno {

// User and system CPU time this process has used so far.
inline Duration cpuTime() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto toDuration = [](const timeval& t) {
        return seconds(t.tv_sec) + std::chrono::microseconds(t.tv_usec);
    };
    return toDuration(usage.ru_utime) + toDuration(usage.ru_stime);
}

}  // namespace kyrno
