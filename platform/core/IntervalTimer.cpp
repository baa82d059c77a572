#include "IntervalTimer.h"

#include <algorithm>

namespace kyrno {

namespace {
// A zero interval would fire without end inside one wait.
constexpr Duration kShortestInterval = milliseconds(1);
}  // namespace

IntervalTimer::IntervalTimer(Runtime& runtime, Duration interval)
    : runtime_(runtime), interval_(std::max(interval, kShortestInterval)) {}

IntervalTimer::~IntervalTimer() {
    disarm();
}

void IntervalTimer::setInterval(Duration interval) {
    interval_ = std::max(interval, kShortestInterval);
    if (!enabled_) return;
    disarm();
    arm();
}

void IntervalTimer::setEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    if (enabled_) {
        arm();
    } else {
        disarm();
    }
}

// The next firing is armed before the handler runs, so a handler that stops the timer or changes
// its interval has the last word.
void IntervalTimer::arm() {
    timer_ = runtime_.startTimer(interval_, [this] {
        timer_ = 0;
        arm();
        if (handler_) handler_();
    });
}

void IntervalTimer::disarm() {
    if (timer_ != 0) runtime_.cancelTimer(timer_);
    timer_ = 0;
}

}  // namespace kyrno
