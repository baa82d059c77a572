#include "TerminationSignals.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <atomic>
#include <stdexcept>

#include "Assert.h"
#include "Runtime.h"

namespace kyrno {

namespace {

// The write end of the pipe of the one live instance, for the signal handler.
std::atomic<int> signalPipe{-1};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void onTerminationSignal(int) {
    const int savedErrno = errno;
    const int pipe = signalPipe.load();
    const char byte = 1;
    // A full pipe already holds an unread request; losing this byte loses nothing.
    if (pipe >= 0) {
        const ssize_t written = ::write(pipe, &byte, 1);
        (void)written;
    }
    errno = savedErrno;
}

}  // namespace

TerminationSignals::TerminationSignals(Runtime& runtime, std::function<void()> onTermination)
    : runtime_(runtime), onTermination_(std::move(onTermination)) {
    KYRNO_ASSERT(signalPipe.load() < 0, "termination signals are already watched");
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        throw std::runtime_error("Cannot watch for termination signals: no pipe");
    }
    readEnd_ = ends[0];
    writeEnd_ = ends[1];
    notifier_ = std::make_unique<QSocketNotifier>(readEnd_, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(),
                     [this] { drainAndNotify(); });
    signalPipe.store(writeEnd_);

    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(kSignals); ++i) {
        ::sigaction(kSignals[i], &action, &previous_[i]);
    }
}

TerminationSignals::~TerminationSignals() {
    for (std::size_t i = 0; i < std::size(kSignals); ++i) {
        ::sigaction(kSignals[i], &previous_[i], nullptr);
    }
    signalPipe.store(-1);
    notifier_.reset();
    ::close(readEnd_);
    ::close(writeEnd_);
}

void TerminationSignals::drainAndNotify() {
    // Each signal left one byte; a few reads empty any pipe a burst of signals can fill.
    char bytes[64];
    int reads = 0;
    while (reads++ < 1024 && ::read(readEnd_, bytes, sizeof bytes) > 0) continue;
    runtime_.dispatcher().run(onTermination_);
}

}  // namespace kyrno
