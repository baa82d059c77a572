/*
 * Carries bytes both ways between the master side of a pseudo-terminal and a simulated device.
 * Input wakes the socket notifier, is shown to the line observer with the time of the read, and
 * then goes to the device through the runtime's dispatcher. Output enters at fromDevice, waits on
 * a runtime timer for the device's answer delay and is written to the master, whole or in two
 * pieces. The device is attached to the server from construction to destruction, so it must
 * outlive the server.
 */
#include "PtyDeviceServer.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "MonotonicClock.h"

namespace kyrno {

PtyDeviceServer::PtyDeviceServer(Runtime& runtime, SimDevice& device,
                                 std::unique_ptr<PseudoTerminal> terminal)
    : runtime_(runtime),
      device_(device),
      terminal_(std::move(terminal)),
      notifier_(terminal_->masterDescriptor(), QSocketNotifier::Read) {
    connect(&notifier_, &QSocketNotifier::activated, this, &PtyDeviceServer::readClient);
    device_.attach(this);
}

PtyDeviceServer::~PtyDeviceServer() {
    device_.attach(nullptr);
}

void PtyDeviceServer::readClient() {
    std::array<char, 1024> buffer{};
    for (int reads = 0; reads < kMaxReadsPerEvent; ++reads) {
        const ssize_t count = read(terminal_->masterDescriptor(), buffer.data(), buffer.size());
        if (count > 0) {
            const std::string_view bytes(buffer.data(), static_cast<std::size_t>(count));
            observe(bytes, monotonicSeconds());
            runtime_.dispatcher().run([&] { device_.receive(bytes); });
            continue;
        }
        if (count < 0 && errno == EINTR) continue;
        // EAGAIN or a count of 0 only ends this wake-up; the notifier stays enabled for later
        // input.
        if (count < 0 && errno != EAGAIN) {
            // The slave is held open here, so this is not a client going away: stop serving.
            std::fprintf(stderr, "kyrno-sim: reading %s failed: %s\n",
                         terminal_->slavePath().c_str(), std::strerror(errno));
            notifier_.setEnabled(false);
        }
        return;
    }
}

void PtyDeviceServer::observe(std::string_view bytes, double monotonicSeconds) {
    if (!observer_) return;
    for (const char c : bytes) {
        if (c != '\r') {
            // Characters past the limit are dropped but the CR still ends the line, so a
            // 100-character line is reported as its first 64.
            if (line_.size() < kMaxObservedLine) line_.push_back(c);
            continue;
        }
        // The view points into line_, which is cleared next: an observer that keeps the text must
        // copy it.
        observer_(line_, monotonicSeconds);
        line_.clear();
    }
}

void PtyDeviceServer::fromDevice(std::string_view bytes) {
    // With a head of 4, a 4-byte message goes whole, as nothing would be left for the second
    // piece; a 6-byte one goes as 4 and 2.
    if (splitHead_ == 0 || splitHead_ >= bytes.size()) {
        sendAfter(device_.answerDelay(), std::string(bytes));
        return;
    }
    sendAfter(device_.answerDelay(), std::string(bytes.substr(0, splitHead_)));
    sendAfter(device_.answerDelay() + splitGap_, std::string(bytes.substr(splitHead_)));
}

void PtyDeviceServer::sendAfter(Duration delay, std::string bytes) {
    // A server taken down meanwhile (the device unplugged) sends nothing more.
    runtime_.startTimer(delay, [this, alive = std::weak_ptr<int>(alive_), text = std::move(bytes)] {
        // Tested before any member is touched, since the server may be gone when the timer fires.
        if (!alive.expired()) writeClient(text);
    });
}

void PtyDeviceServer::writeClient(const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t count =
            write(terminal_->masterDescriptor(), bytes.data() + sent, bytes.size() - sent);
        if (count > 0) {
            sent += static_cast<std::size_t>(count);
        } else if (count < 0 && errno == EINTR) {
            continue;
        } else {
            // Nobody reads the line and its buffer is full: the bytes are lost, as on a wire.
            dropped_ += bytes.size() - sent;
            return;
        }
    }
}

}  // namespace kyrno
