#pragma once

#include <cstdint>
#include <functional>

#include "Dispatcher.h"
#include "Time.h"

namespace kyrno {

using TimerId = std::uint64_t;

// The message pump of the user-interface thread. Everything runs on that one thread; waits
// keep dispatching events, so handlers run inside other handlers' waits.
class Runtime {
public:
    virtual ~Runtime() = default;

    virtual TimePoint now() const = 0;
    // Dispatches what is pending and returns.
    virtual void processMessages() = 0;
    // Dispatches events until the deadline. A nested wait that ends later leaves this one over.
    virtual void waitUntil(TimePoint deadline) = 0;
    // One-shot timer; the callback runs through the dispatcher. Returns a non-zero id.
    virtual TimerId startTimer(Duration delay, std::function<void()> callback) = 0;
    // Cancelling an unknown or already fired timer does nothing.
    virtual void cancelTimer(TimerId id) = 0;

    void waitFor(Duration length) { waitUntil(now() + length); }
    // Runs the callback as a queued event, after what is already pending.
    TimerId post(std::function<void()> callback) {
        return startTimer(Duration::zero(), std::move(callback));
    }

    // The program is ending: the waits in progress end now and every wait from now on raises
    // WaitsAbandoned, so no handler goes on with its steps (and its writes) after the end.
    void abandonWaits() {
        abandoned_ = true;
        endWaitsInProgress();
    }
    bool waitsAbandoned() const { return abandoned_; }

    Dispatcher& dispatcher() { return dispatcher_; }

protected:
    // Makes the waits in progress return; each then raises WaitsAbandoned.
    virtual void endWaitsInProgress() {}
    void raiseIfAbandoned() const {
        if (abandoned_) throw WaitsAbandoned{};
    }

private:
    Dispatcher dispatcher_;
    bool abandoned_ = false;
};

}  // namespace kyrno
