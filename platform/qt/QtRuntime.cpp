#include "QtRuntime.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <utility>

#include "PreciseTimers.h"

namespace kyrno {

namespace {

// Qt's timers count whole milliseconds. A wait never ends early, so its length is rounded up.
int remainingMs(Duration remaining) {
    const auto ms = std::chrono::ceil<milliseconds>(remaining).count();
    return static_cast<int>(std::min<long long>(ms, 24LL * 3600 * 1000));
}

}  // namespace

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
    QTimer end;
    end.setSingleShot(true);
    end.setTimerType(Qt::PreciseTimer);
    // A nested wait may keep this loop from returning when the timer fires; quit() then takes
    // effect as soon as control comes back here, which is the behaviour waits rely on.
    QObject::connect(&end, &QTimer::timeout, &loop, &QEventLoop::quit);
    // Time has passed since the check above: a deadline just gone starts a timer of no length.
    end.start(std::max(0, remainingMs(deadline - now())));
    loops_.push_back(&loop);
    loop.exec(QEventLoop::AllEvents);
    loops_.pop_back();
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
