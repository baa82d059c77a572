/*
 * Formats virtual times and keeps the latest trace lines for the report of a finding.
 */
#include "DayTrace.h"

#include <cstdio>

namespace kyrno::days {

std::string secondsText(Duration at) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", std::chrono::duration<double>(at).count());
    return text;
}

void DayTrace::add(Duration at, const std::string& what) {
    std::string line = "[" + secondsText(at) + " s] " + what;
    if (echo_) std::printf("%s\n", line.c_str());
    // Dropping the oldest first keeps the list at 30 lines or fewer.
    if (latest_.size() == kKept) latest_.pop_front();
    latest_.push_back(std::move(line));
}

}  // namespace kyrno::days
