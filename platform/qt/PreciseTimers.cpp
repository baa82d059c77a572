/*
 * Serves many one-shot timers from a single timerfd watched by the Qt event loop. byDue_ orders
 * the ids by due time, while timers_ holds the due time and callback of each id. When the
 * descriptor becomes readable, expired() takes the due ids out of byDue_ and queues a fire() for
 * each; the timers_ entry stays until fire() runs, so remove() can still cancel a queued call.
 */
#include "PreciseTimers.h"

#include <sys/timerfd.h>
#include <unistd.h>

#include <QMetaObject>
#include <QSocketNotifier>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace kyrno {

PreciseTimers::PreciseTimers(std::function<TimePoint()> clock) : clock_(std::move(clock)) {
    descriptor_ = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (descriptor_ < 0) {
        throw std::runtime_error(std::string("Unable to make a timer: ") + std::strerror(errno));
    }
    notifier_ = new QSocketNotifier(descriptor_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { expired(); });
}

// The notifier goes first, so it never watches a closed descriptor.
PreciseTimers::~PreciseTimers() {
    delete notifier_;
    ::close(descriptor_);
}

// The id must not belong to a timer still pending, since emplace would keep the old callback.
void PreciseTimers::add(std::uint64_t id, TimePoint due, std::function<void()> fire) {
    const bool earliest = byDue_.empty() || due < byDue_.begin()->first;
    byDue_.emplace(due, id);
    timers_.emplace(id, std::make_pair(due, std::move(fire)));
    if (earliest) arm();
}

void PreciseTimers::remove(std::uint64_t id) {
    const auto found = timers_.find(id);
    if (found == timers_.end()) return;
    // Several timers may share a due time, so the id is looked for among them; none matches if
    // expired() has already queued it. The system timer is left alone: waking with nothing due
    // only sets it again.
    const auto [first, last] = byDue_.equal_range(found->second.first);
    for (auto entry = first; entry != last; ++entry) {
        if (entry->second == id) {
            byDue_.erase(entry);
            break;
        }
    }
    timers_.erase(found);
}

void PreciseTimers::arm() {
    itimerspec setting{};
    if (!byDue_.empty()) {
        const auto distance =
            std::chrono::duration_cast<std::chrono::nanoseconds>(byDue_.begin()->first - clock_());
        // A zero setting would stop the timer: one already due expires a nanosecond from now.
        const long long nanoseconds = std::max<long long>(distance.count(), 1);
        // tv_nsec must stay below one second: 1,500,000,000 ns becomes 1 s and 500,000,000 ns. The
        // interval stays zero, so the timer does not repeat.
        setting.it_value.tv_sec = static_cast<time_t>(nanoseconds / 1'000'000'000);
        setting.it_value.tv_nsec = static_cast<long>(nanoseconds % 1'000'000'000);
    }
    timerfd_settime(descriptor_, 0, &setting, nullptr);
}

void PreciseTimers::expired() {
    std::uint64_t expirations = 0;
    // Emptied so that the loop stops reporting it; how many expirations is of no interest.
    [[maybe_unused]] const ssize_t read = ::read(descriptor_, &expirations, sizeof expirations);
    const TimePoint now = clock_();
    while (!byDue_.empty() && byDue_.begin()->first <= now) {
        const std::uint64_t id = byDue_.begin()->second;
        byDue_.erase(byDue_.begin());
        QMetaObject::invokeMethod(
            this, [this, id] { fire(id); }, Qt::QueuedConnection);
    }
    arm();
}

void PreciseTimers::fire(std::uint64_t id) {
    const auto found = timers_.find(id);
    if (found == timers_.end()) return;
    // Outlives the entry whatever the handler does.
    const std::function<void()> handler = std::move(found->second.second);
    // Erased before the call, so the handler may add a timer with the same id.
    timers_.erase(found);
    handler();
}

}  // namespace kyrno
