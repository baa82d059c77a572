#include "SimRuntime.h"

#include <algorithm>

namespace kyrno {

// Like the real pump, this runs what was pending when it was called: an event that handlers post
// meanwhile waits for the next call, so a handler that posts itself again cannot hold it forever.
void SimRuntime::processMessages() {
    const TimePoint due = now_;
    const TimerId newest = nextId_ - 1;
    while (true) {
        const auto next = std::find_if(queue_.begin(), queue_.end(), [&](const auto& event) {
            return event.first.first > due || event.first.second <= newest;
        });
        if (next == queue_.end() || next->first.first > due) return;
        runEvent(next);
    }
}

void SimRuntime::waitUntil(TimePoint deadline) {
    raiseIfAbandoned();
    while (runNextDueBy(deadline)) raiseIfAbandoned();
    if (now_ < deadline) now_ = deadline;
}

TimerId SimRuntime::startTimer(Duration delay, std::function<void()> callback) {
    const TimerId id = nextId_++;
    const TimePoint due = now_ + (delay > Duration::zero() ? delay : Duration::zero());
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
    runEvent(first);
    return true;
}

void SimRuntime::runEvent(std::map<Key, std::function<void()>>::iterator event) {
    if (event->first.first > now_) now_ = event->first.first;
    std::function<void()> callback = std::move(event->second);
    dueOf_.erase(event->first.second);
    queue_.erase(event);
    ++eventsRun_;
    dispatcher().run(callback);
}

}  // namespace kyrno
