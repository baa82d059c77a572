#pragma once

// The value that the given share of the values do not exceed (the nearest rank below, no
// interpolation); 0 for no values.
#include <algorithm>
#include <cstddef>
#include <vector>

namespace kyrno::testing {

inline double percentile(std::vector<double> values, double share) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(share * static_cast<double>(values.size() - 1))];
}

}  // namespace kyrno::testing
