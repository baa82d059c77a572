#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>

#include "Runtime.h"

namespace kyrno {

// Virtual time: a queue of events ordered by due time and then by the order they were queued.
// Waiting pops the events in order, sets the clock to each one's due time and runs it. It never
// reads the wall clock, so a run is fully deterministic and hours pass in milliseconds.
class SimRuntime : public Runtime {
public:
    TimePoint now() const override { return now_; }
    void processMessages() override;
    void waitUntil(TimePoint deadline) override;
    TimerId startTimer(Duration delay, std::function<void()> callback) override;
    void cancelTimer(TimerId id) override;

    std::size_t pendingEvents() const { return queue_.size(); }
    // Events run since the runtime was made: a spin shows as a rate that no device explains.
    std::uint64_t eventsRun() const { return eventsRun_; }
    // Virtual time since the runtime was made.
    Duration elapsed() const { return now_.time_since_epoch(); }

private:
    using Key = std::pair<TimePoint, TimerId>;  // ids grow, so they order events queued alike

    // Runs the earliest event due at or before the deadline; false when there is none.
    bool runNextDueBy(TimePoint deadline);
    void runEvent(std::map<Key, std::function<void()>>::iterator event);

    TimePoint now_{};
    TimerId nextId_ = 1;
    std::uint64_t eventsRun_ = 0;
    std::map<Key, std::function<void()>> queue_;
    std::map<TimerId, TimePoint> dueOf_;
};

}  // namespace kyrno
