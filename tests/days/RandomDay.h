#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "DayChecks.h"

namespace kyrno::days {

struct DayOptions {
    std::uint64_t seed = 1;
    // Virtual time of random events; the day then ends with the operator's tidy close.
    Duration length = std::chrono::minutes(120);
    // Rules not checked, by name.
    std::set<std::string> disabled;
    // Print the trace as it happens.
    bool echo = false;
};

struct DayResult {
    std::uint64_t seed = 0;
    std::optional<Finding> finding;
    // The day's last steps, for a finding's report.
    std::vector<std::string> latest;
    std::uint64_t events = 0;
    std::uint64_t actions = 0;
    Duration simulated{};
};

// One seeded day: a random but valid config.ini, then operator actions, box answers and device
// events at random virtual times on the real window, with the rules checked after every step.
// The same options give the same day.
DayResult runDay(const DayOptions& options);

// The command that replays a day, and what a finding's report says.
std::string replayCommand(const DayOptions& options);
std::string findingReport(const DayOptions& options, const DayResult& result);

}  // namespace kyrno::days
