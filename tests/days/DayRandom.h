#pragma once

#include <cstdint>
#include <random>

#include "Time.h"

namespace kyrno::days {

// The day's only source of chance. It draws from a fixed engine with its own arithmetic, so a
// seed gives the same day with any standard library.
class DayRandom {
public:
    explicit DayRandom(std::uint64_t seed) : engine_(seed) {}

    // A whole number in [low, high].
    int between(int low, int high) {
        const auto span = static_cast<std::uint64_t>(high - low) + 1;
        return low + static_cast<int>(engine_() % span);
    }
    // True with the given chance, 0 to 1.
    bool chance(double probability) { return fraction() < probability; }
    // In [0, 1).
    double fraction() { return static_cast<double>(engine_() >> 11) * 0x1.0p-53; }
    Duration millisecondsBetween(int low, int high) { return milliseconds(between(low, high)); }
    Duration secondsBetween(int low, int high) { return seconds(between(low, high)); }

private:
    std::mt19937_64 engine_;
};

}  // namespace kyrno::days
