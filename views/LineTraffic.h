#pragma once

#include <QDateTime>
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "SerialPort.h"

namespace kyrno {

enum class TrafficLine { Detector, Controller };

// "detector" or "controller".
const char* trafficLineName(TrafficLine line);

// One row of the line monitor: a frame, or bytes that make none, with what they mean.
struct TrafficEntry {
    // When its first byte went or came, with the local offset from UTC in force then.
    std::int64_t msecsSinceEpoch = 0;
    int utcOffsetSeconds = 0;
    TrafficLine line = TrafficLine::Detector;
    TrafficDirection direction = TrafficDirection::Sent;
    // At most LineTraffic::kMaxEntryBytes.
    std::string bytes;
    // The frame decoded; empty when there is nothing to add to the bytes.
    std::string meaning;
    // A reply that failed its checks, a request with a bad CRC, or bytes that make no frame.
    bool bad = false;

    QDateTime at() const;
};

struct TrafficCounters {
    // Whole frames either way: commands, requests and replies, good or bad.
    std::size_t frames = 0;
    // What came back that was not a good reply: a bad CRC, another slave's reply, an exception,
    // a detector line that is not a frame, noise.
    std::size_t badReplies = 0;
    // Requests left without a single byte back by the time the next went out; requests written
    // back to back, in the same millisecond, wait for their replies together.
    std::size_t silences = 0;
    // Keypad lock or unlock commands sent again because the last one was not confirmed.
    std::size_t lockRetries = 0;
};

// What the line monitor shows of the two serial lines, from the bytes each port wrote and
// received: frames with their times and meaning, and counters. Plain code over bytes; the
// monitor window feeds it from the ports' traffic taps.
//
// The detector's line carries text lines ended by CR, each direction framed on its own. The
// controller's line carries Modbus RTU: every write is one request; replies are framed by the
// length their function code gives, whatever pieces they arrive in. A reply from the addressed
// slave whose CRC fails is shown as one bad frame; bytes that cannot start a reply are gathered
// into a row of noise. Bytes still unframed when the next request goes out are shown as an
// incomplete reply.
//
// Bounded: at most kMaxEntries rows (the oldest go first) of at most kMaxEntryBytes bytes each;
// the unframed bytes of each line are fewer than kMaxEntryBytes.
class LineTraffic {
public:
    static constexpr std::size_t kMaxEntries = 10000;
    static constexpr std::size_t kMaxEntryBytes = 32;

    // Rows the last take() dropped at the front and added at the back.
    struct Update {
        std::size_t dropped = 0;
        std::size_t added = 0;
    };

    Update take(const QDateTime& at, TrafficLine line, TrafficDirection direction,
                std::string_view bytes);

    // While paused no rows are added; frames are still followed and counted.
    void setPaused(bool paused) { paused_ = paused; }
    // Empties the rows and zeroes the counters.
    void clear();
    // Forgets unframed bytes and the replies awaited: the lines went on unseen for a while.
    void restart();

    const std::deque<TrafficEntry>& entries() const { return entries_; }
    // Rows ever taken off the front, by the bound or by clear(): the number of entries().front()
    // counting every row ever added, so a row keeps its number while it is kept.
    std::uint64_t firstRowNumber() const { return firstRowNumber_; }
    const TrafficCounters& counters(TrafficLine line) const {
        return counters_[static_cast<std::size_t>(line)];
    }

    // "12 frames, 1 bad replies, 0 silences", and the keypad lock retries for the controller.
    std::string countersText(TrafficLine line) const;
    // The counters and the rows as text, a row a line, as the monitor saves them.
    std::string text() const;
    static std::string entryText(const TrafficEntry& entry);
    // Each byte as two hex digits, blank-separated.
    static std::string hex(std::string_view bytes);
    // Printable ASCII as it is, every other byte as '.'.
    static std::string printable(std::string_view bytes);

private:
    // Bytes of a row not yet complete, and when its first byte came.
    struct Pending {
        std::string bytes;
        QDateTime since;
    };
    // What a controller request asked, for the reply that answers it.
    struct Request {
        std::uint8_t address = 0;
        std::uint8_t function = 0;
        std::uint16_t registerNumber = 0;
        std::uint16_t value = 0;
    };

    void takeDetector(const QDateTime& at, TrafficDirection direction, std::string_view bytes);
    void takeControllerRequest(const QDateTime& at, std::string_view bytes);
    void takeControllerReply(const QDateTime& at, std::string_view bytes);
    // A request or command is going out at the given time: what came since the last one is all
    // there will be.
    void endReplyWindow(TrafficLine line, const QDateTime& at);
    void flushNoise();
    void addReply(std::string_view frame, const QDateTime& since);
    void add(const QDateTime& at, TrafficLine line, TrafficDirection direction,
             std::string_view bytes, std::string meaning, bool bad, bool wholeFrame);
    TrafficCounters& countersOf(TrafficLine line) {
        return counters_[static_cast<std::size_t>(line)];
    }

    std::deque<TrafficEntry> entries_;
    std::uint64_t firstRowNumber_ = 0;
    std::array<TrafficCounters, 2> counters_{};
    bool paused_ = false;
    Update update_;

    // Per line: the requests out since a byte last came back, and when the first of them went.
    struct ReplyWindow {
        QDateTime openedAt;
        std::size_t requests = 0;
        bool answered = false;
    };
    std::array<ReplyWindow, 2> windows_{};

    Pending detectorSent_;
    Pending detectorReceived_;
    Pending reply_;
    Pending noise_;
    std::optional<Request> request_;
    // The keypad command last sent and not yet confirmed.
    std::optional<std::uint16_t> unconfirmedKeypadCommand_;
};

}  // namespace kyrno
