#pragma once

#include <string>
#include <string_view>

#include "RemoteSnapshot.h"

namespace kyrno::remote {

// The snapshot in the Prometheus text exposition format 0.0.4: each family with its HELP and
// TYPE lines, a family with no value to give left out whole.
std::string metricsText(const RemoteSnapshot& snapshot);

// A label value with backslash, double quote and line feed escaped.
std::string escapeLabelValue(std::string_view value);

// A sample value: the shortest decimal text that reads back as the same double; NaN, +Inf, -Inf.
std::string sampleValue(double value);

}  // namespace kyrno::remote
