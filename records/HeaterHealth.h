#pragma once

#include <optional>
#include <string>
#include <vector>

#include "RunHistory.h"

namespace kyrno {

// Whether the heater heats the trap markedly slower than it usually does, judged from the lab's
// own completed trap runs: the median heating rate of the latest runs against the median of the
// runs before them. Medians, so one odd run (a trap put in hot, a door left open) moves neither.
struct HeaterHealthRule {
    static constexpr int kDefaultLatestRuns = 5;
    static constexpr int kDefaultUsualRuns = 30;
    static constexpr int kDefaultSlowerPercent = 80;

    int latestRuns = kDefaultLatestRuns;
    int usualRuns = kDefaultUsualRuns;
    // The latest runs heat slower than usual below this share of the usual rate.
    int slowerPercent = kDefaultSlowerPercent;

    // What the operator is told while the latest runs heat slower than usual.
    static constexpr const char* kSlowerWarning =
        "Heating slower than usual: check the heating coil";

    // The rule in words, for the operator.
    std::string explained() const;
};

struct HeaterHealth {
    // Completed trap runs with a heating rate, oldest first.
    int runsJudged = 0;
    // Both medians once there are enough runs for the rule; none before.
    std::optional<double> latestMedian;
    std::optional<double> usualMedian;
    bool slower = false;
};

// The judgement on the runs of a history, oldest first; the runs that count are the completed
// trap runs that reached set point 1.
HeaterHealth judgeHeater(const std::vector<RecordedRun>& runs, const HeaterHealthRule& rule);

}  // namespace kyrno
