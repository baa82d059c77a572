#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "Runtime.h"

class QEventLoop;

namespace kyrno {

class PreciseTimers;

// The real message pump: Qt's event loop on the user-interface thread. Waits run a nested
// event loop, so they sleep in the loop rather than spin. Timers fire, and waits end, within
// microseconds of their due time (PreciseTimers), never before it.
//
// A timer started by a timer's handler before that handler has waited counts from when the
// handler was due, not from now: a periodic trigger re-armed at each firing keeps its period,
// instead of drifting by the loop's lateness and the handler's own time at every round (about
// 1.5 ms a round here). A handler more than a tick late counts from now, so that a loop held up
// for a while does not bring the next firings closer together.
class QtRuntime : public QObject, public Runtime {
    Q_OBJECT
public:
    QtRuntime();
    ~QtRuntime() override;

    TimePoint now() const override;
    void processMessages() override;
    void waitUntil(TimePoint deadline) override;
    TimerId startTimer(Duration delay, std::function<void()> callback) override;
    void cancelTimer(TimerId id) override;

    // The time spent inside waits so far; a wait nested in another counts once.
    Duration timeInWaits() const { return timeInWaits_; }

protected:
    void endWaitsInProgress() override;

private:
    // The timer whose handler is running, when its handler has not waited yet.
    struct Firing {
        TimePoint due;
        std::uint64_t dispatchRounds;
    };

    void runLoopUntil(TimePoint deadline);
    TimePoint startOfCount() const;

    QElapsedTimer clock_;
    int waitDepth_ = 0;
    // The loops of the waits in progress, innermost last.
    std::vector<QEventLoop*> loops_;
    Duration timeInWaits_{};
    TimerId nextId_ = 1;
    // Rounds of dispatching pending events so far: a handler's wait makes at least one.
    std::uint64_t dispatchRounds_ = 0;
    std::optional<Firing> firing_;
    std::unique_ptr<PreciseTimers> timers_;
};

}  // namespace kyrno
