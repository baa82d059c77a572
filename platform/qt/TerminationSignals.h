#pragma once

#include <csignal>
#include <functional>
#include <memory>

class QSocketNotifier;

namespace kyrno {

class Runtime;

// Turns SIGTERM, SIGINT and SIGHUP into a call on the user-interface thread, through the
// runtime's dispatcher. The signal handler only writes a byte to a pipe the event loop watches;
// signals that arrive together make one call. One instance at a time; the previous handlers
// come back when it is destroyed.
class TerminationSignals {
public:
    TerminationSignals(Runtime& runtime, std::function<void()> onTermination);
    ~TerminationSignals();
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

private:
    static constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

    void drainAndNotify();

    Runtime& runtime_;
    std::function<void()> onTermination_;
    int readEnd_ = -1;
    int writeEnd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
    struct sigaction previous_[std::size(kSignals)];
};

}  // namespace kyrno
