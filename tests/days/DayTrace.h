#pragma once

#include <cstddef>
#include <deque>
#include <string>

#include "Time.h"

namespace kyrno::days {

// What happened lately in a day: the tester's actions and the program's notable events, each
// with its virtual time. It keeps the latest kKept; with echo on it also prints each as it comes.
class DayTrace {
public:
    static constexpr std::size_t kKept = 30;

    void setEcho(bool on) { echo_ = on; }
    void add(Duration at, const std::string& what);
    const std::deque<std::string>& latest() const { return latest_; }

private:
    bool echo_ = false;
    std::deque<std::string> latest_;
};

// Seconds with milliseconds, as the trace writes them: "1234.567".
std::string secondsText(Duration at);

}  // namespace kyrno::days
