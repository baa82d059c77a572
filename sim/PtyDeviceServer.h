#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "PseudoTerminal.h"
#include "Runtime.h"
#include "SimDevice.h"

namespace kyrno {

// Serves a simulated device on a pseudo-terminal: what a client writes to the slave reaches the
// device as it arrives, and what the device sends goes out after the device's answer delay.
class PtyDeviceServer : public QObject, public SimDeviceLink {
    Q_OBJECT
public:
    // Called with every line the client sends (ended by CR, without it) and the CLOCK_MONOTONIC
    // time in seconds at which its CR was read.
    using LineObserver = std::function<void(std::string_view line, double monotonicSeconds)>;

    PtyDeviceServer(Runtime& runtime, SimDevice& device, std::unique_ptr<PseudoTerminal> terminal);
    ~PtyDeviceServer() override;

    const PseudoTerminal& terminal() const { return *terminal_; }
    void setLineObserver(LineObserver observer) { observer_ = std::move(observer); }
    // Bytes the client left unread so long that the pseudo-terminal had no room for more.
    std::size_t droppedBytes() const { return dropped_; }

    // Each message from the device goes out in two pieces, the first headBytes long and the rest
    // gap later, as from an adapter that passes a frame on in parts; 0 sends it whole.
    void setSplitReplies(std::size_t headBytes, Duration gap) {
        splitHead_ = headBytes;
        splitGap_ = gap;
    }

    void fromDevice(std::string_view bytes) override;
    // A pseudo-terminal carries no modem lines: the client sees them as it sees them on any pty.
    void deviceLinesChanged() override {}

private:
    void readClient();
    void sendAfter(Duration delay, std::string bytes);
    void writeClient(const std::string& bytes);
    void observe(std::string_view bytes, double monotonicSeconds);

    // A line longer than any command the devices know is noise; only its start is shown.
    static constexpr std::size_t kMaxObservedLine = 64;
    // Reads per wake-up, so a client that floods the line cannot starve the event loop.
    static constexpr int kMaxReadsPerEvent = 16;

    Runtime& runtime_;
    SimDevice& device_;
    std::unique_ptr<PseudoTerminal> terminal_;
    QSocketNotifier notifier_;
    LineObserver observer_;
    std::string line_;
    std::size_t dropped_ = 0;
    std::size_t splitHead_ = 0;
    Duration splitGap_{};
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace kyrno
