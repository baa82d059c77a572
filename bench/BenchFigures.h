#pragma once

// What a benchmark measures of its own process, and how it prints a figure beside its target.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>

namespace kyrno::bench {

template <typename Rep, typename Period>
double secondsOf(std::chrono::duration<Rep, Period> length) {
    return std::chrono::duration<double>(length).count();
}

// User and system time of the whole process, every thread's.
inline double processCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

inline double peakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

inline bool met(double value, double target) {
    return value <= target;
}

inline void figure(const char* name, double value, const char* unit, const char* target, bool ok) {
    std::printf("%-52s %10.3f %-4s %12s %s\n", name, value, unit, target, ok ? "met" : "MISSED");
}

inline void note(const char* name, double value, const char* unit) {
    std::printf("%-52s %10.3f %-4s\n", name, value, unit);
}

}  // namespace kyrno::bench
