#include "QtRuntime.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <algorithm>
#include <utility>

#include "PreciseTimers.h"

namespace kyrno {

QtRuntime::QtRuntime() {
    clock_.start();
    timers_ = std::make_unique<PreciseTimers>([this] { return now(); });
}

QtRuntime::~QtRuntime() = default;

TimePoint QtRuntime::now() const {
    return TimePoint(std::chrono::nanoseconds(clock_.nsecsElapsed()));
}

void QtRuntime::processMessages() {
    ++dispatchRounds_;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void QtRuntime::waitUntil(TimePoint deadline) {
    raiseIfAbandoned();
    const TimePoint started = now();
    ++waitDepth_;
    runLoopUntil(deadline);
    if (--waitDepth_ == 0) timeInWaits_ += now() - started;
    raiseIfAbandoned();
}

void QtRuntime::endWaitsInProgress() {
    for (QEventLoop* loop : loops_) loop->quit();
}

void QtRuntime::runLoopUntil(TimePoint deadline) {
    processMessages();
    // The handlers just dispatched may have ended the program.
    if (waitsAbandoned() || now() >= deadline) return;
    QEventLoop loop;
    // The wait ends on the precise timers too, so a pace between two commands is as exact as
    // the tick that started it. A nested wait may keep this loop from returning when its end
    // fires; quit() then takes effect as soon as control comes back here, which is the
    // behaviour waits rely on.
    const TimerId end = nextId_++;
    timers_->add(end, deadline, [&loop] { loop.quit(); });
    loops_.push_back(&loop);
    loop.exec(QEventLoop::AllEvents);
    loops_.pop_back();
    // Ended early (the program ending) or fired: either way the end is no longer wanted.
    timers_->remove(end);
}

TimePoint QtRuntime::startOfCount() const {
    const TimePoint current = now();
    const bool phaseKept =
        firing_ && firing_->dispatchRounds == dispatchRounds_ && current - firing_->due < kTick;
    return phaseKept ? firing_->due : current;
}

TimerId QtRuntime::startTimer(Duration delay, std::function<void()> callback) {
    const TimerId id = nextId_++;
    const TimePoint due = startOfCount() + std::max(delay, Duration::zero());
    timers_->add(id, due, [this, due, callback = std::move(callback)] {
        const std::optional<Firing> outer = std::exchange(firing_, Firing{due, dispatchRounds_});
        dispatcher().run(callback);
        firing_ = outer;
    });
    return id;
}

void QtRuntime::cancelTimer(TimerId id) {
    timers_->remove(id);
}

}  // namespace kyrno
