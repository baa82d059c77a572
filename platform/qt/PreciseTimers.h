#pragma once

#include <QObject>
#include <cstdint>
#include <functional>
#include <map>
#include <unordered_map>
#include <utility>

#include "Time.h"

class QSocketNotifier;

namespace kyrno {

// One-shot timers that fire within microseconds of their due time. Qt's own timers count whole
// milliseconds and the loop wakes up to a millisecond after the one it was asked for, so a tick
// timer fired a millisecond or two late. Here one system timer, on the monotonic clock and to the
// nanosecond, is set for the earliest due time and watched by the event loop. Each firing is
// handed to the loop as an event of its own, so a handler that waits (a nested loop) lets later
// timers fire meanwhile, as Qt's timers do.
class PreciseTimers : public QObject {
    Q_OBJECT
public:
    // Times on the clock given; the system timer is set from the distance to the earliest.
    explicit PreciseTimers(std::function<TimePoint()> clock);
    ~PreciseTimers() override;
    PreciseTimers(const PreciseTimers&) = delete;
    PreciseTimers& operator=(const PreciseTimers&) = delete;

    // Calls fire once, when the clock reaches due, unless removed before; ids are the caller's.
    void add(std::uint64_t id, TimePoint due, std::function<void()> fire);
    void remove(std::uint64_t id);

private:
    // The system timer set for the earliest due time, or stopped when there is none.
    void arm();
    // The system timer expired: every timer due by now is handed to the loop.
    void expired();
    void fire(std::uint64_t id);

    std::function<TimePoint()> clock_;
    int descriptor_ = -1;
    QSocketNotifier* notifier_ = nullptr;
    std::multimap<TimePoint, std::uint64_t> byDue_;
    std::unordered_map<std::uint64_t, std::pair<TimePoint, std::function<void()>>> timers_;
};

}  // namespace kyrno
