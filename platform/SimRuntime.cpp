/*
 * Runs timers on a simulated clock that jumps straight to each due time instead of sleeping.
 * Waiting and message processing both go through runNextDueBy, which runs one callback at a time.
 */
#include "SimRuntime.h"

namespace kyrno {

void SimRuntime::processMessages() {
    while (runNextDueBy(now_)) {
    }
}

void SimRuntime::waitUntil(TimePoint deadline) {
    while (runNextDueBy(deadline)) {
    }
    // A callback may itself wait and carry the clock past this deadline; time must not go back.
    if (now_ < deadline) now_ = deadline;
}

TimerId SimRuntime::startTimer(Duration delay, std::function<void()> callback) {
    const TimerId id = nextId_++;
    const TimePoint due = now_ + (delay > Duration::zero() ? delay : Duration::zero());
    // Ids rise, so timers due at the same moment run in the order they were started.
    queue_.emplace(Key{due, id}, std::move(callback));
    dueOf_.emplace(id, due);
    return id;
}

void SimRuntime::cancelTimer(TimerId id) {
    const auto found = dueOf_.find(id);
    if (found == dueOf_.end()) return;
    queue_.erase(Key{found->second, id});
    dueOf_.erase(found);
}

bool SimRuntime::runNextDueBy(TimePoint deadline) {
    if (queue_.empty()) return false;
    auto first = queue_.begin();
    if (first->first.first > deadline) return false;
    if (first->first.first > now_) now_ = first->first.first;
    // The timer leaves both containers before its callback runs, so the callback can start or
    // cancel timers freely.
    std::function<void()> callback = std::move(first->second);
    dueOf_.erase(first->first.second);
    queue_.erase(first);
    dispatcher().run(callback);
    return true;
}

}  // namespace kyrno
