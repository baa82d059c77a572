#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <unordered_map>
#include <vector>

#include "Runtime.h"

class QEventLoop;
class QTimer;

namespace kyrno {

// The real message pump: Qt's event loop on the user-interface thread. Waits run a nested
// event loop that a precise timer ends, so they sleep in the loop rather than spin.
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
    void runLoopUntil(TimePoint deadline);

    QElapsedTimer clock_;
    int waitDepth_ = 0;
    // The loops of the waits in progress, innermost last.
    std::vector<QEventLoop*> loops_;
    Duration timeInWaits_{};
    TimerId nextId_ = 1;
    std::unordered_map<TimerId, QTimer*> timers_;
};

}  // namespace kyrno
