#pragma once

#include <functional>

#include "Runtime.h"

namespace kyrno {

// A repeating timer on the runtime: while enabled it runs its handler once per interval, through
// the dispatcher like every timer firing. Changing the interval of a running timer starts the
// count again. Its tag is a number the owner keeps with it (a display phase, say).
class IntervalTimer {
public:
    IntervalTimer(Runtime& runtime, Duration interval);
    ~IntervalTimer();
    IntervalTimer(const IntervalTimer&) = delete;
    IntervalTimer& operator=(const IntervalTimer&) = delete;

    void setInterval(Duration interval);
    Duration interval() const { return interval_; }
    void setEnabled(bool enabled);
    bool enabled() const { return enabled_; }
    void onTimer(std::function<void()> handler) { handler_ = std::move(handler); }

    int Tag = 0;

private:
    void arm();
    void disarm();

    Runtime& runtime_;
    Duration interval_;
    bool enabled_ = false;
    TimerId timer_ = 0;
    std::function<void()> handler_;
};

}  // namespace kyrno
