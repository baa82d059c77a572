/*
 * Collects the positive heating rates of completed trap runs and compares the median of the newest
 * group with the median of the group just before it. The input order decides which runs count as
 * latest, so the runs must come oldest first.
 */
#include "HeaterHealth.h"

#include <algorithm>
#include <iterator>

namespace kyrno {

namespace {

// Takes a copy because nth_element reorders it, and needs at least one value. For an even count
// the lower middle value is the largest one left of the middle: {4, 1, 3, 2} gives 3 and 2, so
// 2.5.
double median(std::vector<double> values) {
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    if (values.size() % 2 == 1) return *middle;
    const double below = *std::max_element(values.begin(), middle);
    return (below + *middle) / 2;
}

}  // namespace

std::string HeaterHealthRule::explained() const {
    // Only the three rule numbers are filled in; the 10 % and 90 % are fixed text and must be kept
    // in step with how the heating rate is measured.
    return "Each completed trap run's heating rate is taken over the middle of its rise, from "
           "10 % to 90 % of the way from its first reading to SP1. The heater is judged slower "
           "than usual when the median rate of the last " +
           std::to_string(latestRuns) + " completed trap runs is below " +
           std::to_string(slowerPercent) + " % of the median of the " + std::to_string(usualRuns) +
           " runs before them. The numbers are in config.ini, section \"HeaterHealth\": "
           "LatestRuns, UsualRuns, SlowerPercent.";
}

HeaterHealth judgeHeater(const std::vector<RecordedRun>& runs, const HeaterHealthRule& rule) {
    std::vector<double> rates;
    for (const RecordedRun& run : runs) {
        if (run.completedTrapRun() && run.heatingRate && *run.heatingRate > 0) {
            rates.push_back(*run.heatingRate);
        }
    }
    HeaterHealth health;
    // Counts all usable runs, also those older than both groups, and is set even when there are
    // too few to judge.
    health.runsJudged = static_cast<int>(rates.size());
    // At least one run in each group, whatever the rule says, so median never gets an empty range.
    const std::size_t latest = static_cast<std::size_t>(std::max(rule.latestRuns, 1));
    const std::size_t usual = static_cast<std::size_t>(std::max(rule.usualRuns, 1));
    if (rates.size() < latest + usual) return health;
    // With the default 5 and 30 and 40 rates, the latest are indexes 35 to 39 and the usual ones 5
    // to 34; indexes 0 to 4 are left out.
    const auto latestBegin = rates.end() - static_cast<std::ptrdiff_t>(latest);
    health.latestMedian = median({latestBegin, rates.end()});
    health.usualMedian = median({latestBegin - static_cast<std::ptrdiff_t>(usual), latestBegin});
    // Strictly below: with a usual median of 10 and 80 %, a latest median of 8.0 is not slower,
    // but 7.9 is.
    health.slower = *health.latestMedian < *health.usualMedian * rule.slowerPercent / 100.0;
    return health;
}

}  // namespace kyrno
