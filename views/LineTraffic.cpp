/*
 * Turns the raw bytes of two serial lines into rows with a meaning, and counts frames, bad replies
 * and silences. Received bytes and the detector's sent ones gather in per-direction buffers until
 * a frame is complete, since one call may bring part of a frame or several; controller requests
 * are read straight from each write. Each request ends the reply window of the one before, which
 * is when leftover bytes become a row and a missing answer is counted. The last controller request
 * is remembered, as its replies are judged and worded by it. Every row goes through add(), which
 * also keeps the counters and the limit on rows.
 */
#include "LineTraffic.h"

#include <cstdio>

#include "Cal3300Registers.h"
#include "DetectorProtocol.h"
#include "ModbusRtu.h"

namespace kyrno {

namespace {

using namespace modbus;

// The cast keeps bytes from 0x80 up from turning negative where char is signed. The index must be
// within the bytes.
std::uint8_t byteAt(std::string_view bytes, std::size_t index) {
    return static_cast<std::uint8_t>(bytes[index]);
}

// High byte first, as Modbus sends its words: 0x01 0xF4 gives 500.
std::uint16_t wordAt(std::string_view bytes, std::size_t index) {
    return static_cast<std::uint16_t>(byteAt(bytes, index) << 8 | byteAt(bytes, index + 1));
}

// Null for a number without a name; registerText() then shows the number alone.
const char* registerName(std::uint16_t number) {
    using namespace cal3300;
    switch (number) {
        case kTemperature:
            return "temperature";
        case kSetPoint:
            return "set point";
        case kBand:
            return "band";
        case kMaxSetPoint:
            return "highest set point";
        case kParkLock:
            return "park lock";
        case kTuneControl:
            return "tune";
        case kIntegral:
            return "integral time";
        case kDerivative:
            return "derivative time";
        case kCycleTime:
            return "cycle time";
        case kRampRate:
            return "ramp rate";
        case kKeypadCommand:
            return "keypad";
        case kRampSwitch:
            return "ramp";
        case kLockConfirm:
            return "lock confirm";
        case kUnlockConfirm:
            return "unlock confirm";
        default:
            return nullptr;
    }
}

std::string registerText(std::uint16_t number) {
    std::string text = "register " + std::to_string(number);
    if (const char* name = registerName(number)) text += std::string(" (") + name + ")";
    return text;
}

// A register's value; temperatures and set points, in signed tenths, in degrees too.
std::string valueText(std::uint16_t number, std::uint16_t value) {
    std::string text = std::to_string(value);
    if (number == cal3300::kTemperature || number == cal3300::kSetPoint ||
        number == cal3300::kMaxSetPoint) {
        char degrees[24];
        // The cast to signed makes 65486 read as -50, shown as "65486 (-5.0 degrees)". The longest
        // text, for -3276.8, is 18 characters and fits the buffer.
        std::snprintf(degrees, sizeof degrees, " (%.1f degrees)",
                      static_cast<std::int16_t>(value) / 10.0);
        text += degrees;
    }
    return text;
}

// What a write of a register or a coil says, as a request or as its echo.
std::string writeText(std::uint8_t function, std::uint16_t number, std::uint16_t value) {
    if (function == kWriteSingleRegister) {
        return "write " + registerText(number) + " = " + valueText(number, value);
    }
    // Every function other than a single register write is worded as a coil. A value that is
    // neither on nor off is shown as its number.
    const std::string coil = "coil " + std::to_string(number);
    if (value == kCoilOn) return coil + " on";
    if (value == 0) return coil + " off";
    return coil + " = " + std::to_string(value);
}

std::string crcText(bool good) {
    return good ? "CRC good" : "CRC bad";
}

}  // namespace

const char* trafficLineName(TrafficLine line) {
    return line == TrafficLine::Detector ? "detector" : "controller";
}

// Rebuilt with the offset stored at the time, so a row keeps its clock reading even if the local
// offset changes later.
QDateTime TrafficEntry::at() const {
    return QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch, Qt::OffsetFromUTC, utcOffsetSeconds);
}

LineTraffic::Update LineTraffic::take(const QDateTime& at, TrafficLine line,
                                      TrafficDirection direction, std::string_view bytes) {
    // add() fills this in while the bytes are worked through, so it has to start from zero on each
    // call. One call may add several rows, or none when a frame is still incomplete.
    update_ = {};
    if (bytes.empty()) return update_;
    if (line == TrafficLine::Detector) {
        takeDetector(at, direction, bytes);
    } else if (direction == TrafficDirection::Sent) {
        takeControllerRequest(at, bytes);
    } else {
        takeControllerReply(at, bytes);
    }
    return update_;
}

void LineTraffic::clear() {
    // The numbers run on instead of starting over: with 40 entries from number 100, the next one
    // is 140. A follower can thus tell that the old rows are gone. Bytes still gathering are kept,
    // so a frame under way is finished after the clear.
    firstRowNumber_ += entries_.size();
    entries_.clear();
    counters_ = {};
}

// Forgets half-gathered bytes and outstanding requests without making rows or silences of them.
// The existing rows and counters stay.
void LineTraffic::restart() {
    windows_ = {};
    detectorSent_.bytes.clear();
    detectorReceived_.bytes.clear();
    reply_.bytes.clear();
    noise_.bytes.clear();
    request_.reset();
    unconfirmedKeypadCommand_.reset();
}

// Called as a request goes out. What the previous request left unfinished can no longer be
// completed, so it is shown as a bad row and its buffer emptied; otherwise it would run into the
// next reply.
void LineTraffic::endReplyWindow(TrafficLine line, const QDateTime& at) {
    const auto index = static_cast<std::size_t>(line);
    if (line == TrafficLine::Controller) {
        // The noise came before the bytes still held in reply_, so its row goes first.
        flushNoise();
        if (!reply_.bytes.empty()) {
            add(reply_.since, line, TrafficDirection::Received, reply_.bytes, "incomplete reply",
                true, false);
            reply_.bytes.clear();
        }
    } else if (!detectorReceived_.bytes.empty()) {
        add(detectorReceived_.since, line, TrafficDirection::Received, detectorReceived_.bytes,
            "no CR", true, false);
        detectorReceived_.bytes.clear();
    }
    ReplyWindow& window = windows_[index];
    // Zero requests means that none has gone out since the start or a restart. Two requests at the
    // same moment without an answer count 2 here; when a third goes out later, the silences grow
    // by 2.
    if (window.requests > 0 && !window.answered) {
        // Written back to back with the last one, before any reply could have come: both wait
        // for their replies together.
        if (at == window.openedAt) {
            ++window.requests;
            return;
        }
        countersOf(line).silences += window.requests;
    }
    window = {at, 1, false};
}

void LineTraffic::takeDetector(const QDateTime& at, TrafficDirection direction,
                               std::string_view bytes) {
    const bool sent = direction == TrafficDirection::Sent;
    Pending& pending = sent ? detectorSent_ : detectorReceived_;
    // Any received byte ends the silence, even if it turns out to belong to a bad frame.
    if (!sent) windows_[static_cast<std::size_t>(TrafficLine::Detector)].answered = true;
    for (const char c : bytes) {
        // A row carries the time of its first byte, also when the rest arrives in later calls.
        if (pending.bytes.empty()) pending.since = at;
        pending.bytes.push_back(c);
        const bool ended = c == detector::kCarriageReturn;
        // A row ends at the carriage return or, without one, at the length limit, so the buffer
        // cannot grow endlessly.
        if (!ended && pending.bytes.size() < kMaxEntryBytes) continue;
        if (sent) {
            endReplyWindow(TrafficLine::Detector, pending.since);
            // Leaves out the carriage return. After a cut at the limit the last byte is ordinary
            // data, but then the command is not used.
            const std::string_view command =
                std::string_view(pending.bytes).substr(0, pending.bytes.size() - 1);
            add(pending.since, TrafficLine::Detector, direction, pending.bytes,
                ended ? detector::commandMeaning(command) : "no CR", !ended, ended);
        } else if (const std::optional<detector::Frame> frame =
                       detector::parseFrame(pending.bytes)) {
            char meaning[64];
            std::snprintf(meaning, sizeof meaning, "count %04X (%.1f), echo %c, data %02X",
                          frame->count, detector::signalValue(frame->count), frame->echo,
                          frame->data);
            add(pending.since, TrafficLine::Detector, direction, pending.bytes, meaning, false,
                true);
        } else {
            // An ended line that does not parse counts both as a frame and as a bad reply; one
            // without its carriage return counts as a bad reply only.
            add(pending.since, TrafficLine::Detector, direction, pending.bytes,
                ended ? "not a frame" : "no CR", true, ended);
        }
        pending.bytes.clear();
    }
}

void LineTraffic::takeControllerRequest(const QDateTime& at, std::string_view bytes) {
    // The link writes one request at a time; anything longer is shown a request's length a row.
    for (std::size_t offset = 0; offset < bytes.size(); offset += kRequestSize) {
        const std::string_view frame = bytes.substr(offset, kRequestSize);
        // Requests written in one call share the same time, so the window counts them as waiting
        // together and not the first as silent.
        endReplyWindow(TrafficLine::Controller, at);
        if (frame.size() < kRequestSize) {
            // Nothing is known of what a partial request asked, so replies after it are not held
            // to an address.
            request_.reset();
            add(at, TrafficLine::Controller, TrafficDirection::Sent, frame, "not a whole request",
                true, false);
            continue;
        }
        const Request request{byteAt(frame, 0), byteAt(frame, 1), wordAt(frame, 2),
                              wordAt(frame, 4)};
        // Replaces the request before it: a reply is matched with the latest one, even when two
        // were written together.
        request_ = request;
        std::string meaning;
        if (request.function == kReadHoldingRegisters) {
            meaning = request.value == 1
                          ? "read " + registerText(request.registerNumber)
                          : "read " + std::to_string(request.value) + " registers from " +
                                registerText(request.registerNumber);
        } else if (request.function == kWriteSingleRegister ||
                   request.function == kWriteSingleCoil) {
            meaning = writeText(request.function, request.registerNumber, request.value);
        } else {
            meaning = "function " + std::to_string(request.function);
        }
        const bool good = crcGood(frame);
        if (request.function == kWriteSingleRegister &&
            request.registerNumber == cal3300::kKeypadCommand) {
            // An empty optional equals no value, so the first command is never a retry. The same
            // command sent again before a confirming echo counts as one; a different command takes
            // its place without counting.
            if (unconfirmedKeypadCommand_ == request.value) {
                ++countersOf(TrafficLine::Controller).lockRetries;
            }
            unconfirmedKeypadCommand_ = request.value;
        }
        add(at, TrafficLine::Controller, TrafficDirection::Sent, frame,
            meaning + ", " + crcText(good), !good, true);
    }
}

void LineTraffic::takeControllerReply(const QDateTime& at, std::string_view bytes) {
    windows_[static_cast<std::size_t>(TrafficLine::Controller)].answered = true;
    // Gives up the oldest byte so that the search for a frame can go on from the next. The noise
    // gathers into one row instead of a row per byte, up to the length limit.
    const auto toNoise = [this] {
        if (noise_.bytes.empty()) noise_.since = reply_.since;
        noise_.bytes.push_back(reply_.bytes.front());
        reply_.bytes.erase(0, 1);
        if (noise_.bytes.size() == kMaxEntryBytes) flushNoise();
    };
    for (const char c : bytes) {
        if (reply_.bytes.empty()) reply_.since = at;
        reply_.bytes.push_back(c);
        // Looped because dropping a byte may leave a complete frame, or another false start, in
        // what remains.
        while (!reply_.bytes.empty()) {
            const std::size_t length = replyLength(reply_.bytes);
            // Zero means that no reply can start with these bytes.
            if (length == 0) {
                toNoise();
                continue;
            }
            // Not enough bytes yet: they stay for the next call, or until endReplyWindow() shows
            // them as incomplete.
            if (length == kLengthUnknownYet || reply_.bytes.size() < length) break;
            const std::string_view frame = std::string_view(reply_.bytes).substr(0, length);
            // A spoiled frame from another address may be noise that only looks like the start
            // of a reply; one from the addressed slave is its reply, spoiled.
            const bool fromAddressed = !request_ || byteAt(frame, 0) == request_->address;
            if (!fromAddressed && !crcGood(frame)) {
                toNoise();
                continue;
            }
            // The noise came before this frame and must have its row first.
            flushNoise();
            addReply(frame, reply_.since);
            // Erased last, because the frame is a view into these very bytes.
            reply_.bytes.erase(0, length);
        }
    }
}

void LineTraffic::flushNoise() {
    if (noise_.bytes.empty()) return;
    add(noise_.since, TrafficLine::Controller, TrafficDirection::Received, noise_.bytes, "noise",
        true, false);
    noise_.bytes.clear();
}

// The checks go from general to specific: after a bad CRC no field means anything, after a wrong
// address the reply is not to our request, and only then is the function read.
void LineTraffic::addReply(std::string_view frame, const QDateTime& since) {
    const bool good = crcGood(frame);
    const std::uint8_t address = byteAt(frame, 0);
    const std::uint8_t function = byteAt(frame, 1);
    std::string meaning;
    bool bad = !good;
    if (!good) {
        meaning = crcText(false);
    } else if (request_ && address != request_->address) {
        meaning =
            "from slave " + std::to_string(address) + ", not " + std::to_string(request_->address);
        bad = true;
    } else if ((function & kExceptionBit) != 0) {
        // An exception reply is the request's function with the top bit set, so 131 is shown as an
        // exception to function 3.
        meaning = "exception " + std::to_string(byteAt(frame, 2)) + " to function " +
                  std::to_string(function & ~kExceptionBit);
        bad = true;
    } else if (function == kReadHoldingRegisters) {
        // A read reply carries values but no register number, so the name and the degrees come
        // from the remembered request. The word at 3 follows the address, the function and the
        // byte count; with several registers it is the first one's value.
        const bool answersRead = request_ && request_->function == kReadHoldingRegisters;
        meaning = answersRead ? registerText(request_->registerNumber) + " = " +
                                    valueText(request_->registerNumber, wordAt(frame, 3))
                              : "register = " + std::to_string(wordAt(frame, 3));
    } else {
        // A write is answered by its own repetition, with number and value in the same places as
        // in the request.
        meaning = "echo: " + writeText(function, wordAt(frame, 2), wordAt(frame, 4));
    }
    if (!bad) meaning += ", " + crcText(true);
    // The keypad handshake is over when its confirming write is echoed.
    if (!bad && request_ && request_->function == kWriteSingleRegister &&
        (request_->registerNumber == cal3300::kLockConfirm ||
         request_->registerNumber == cal3300::kUnlockConfirm)) {
        unconfirmedKeypadCommand_.reset();
    }
    add(since, TrafficLine::Controller, TrafficDirection::Received, frame, meaning, bad, true);
}

// Counts first and stores second, so a pause stops the rows but not the counters. A bad row that
// was sent does not count as a bad reply.
void LineTraffic::add(const QDateTime& at, TrafficLine line, TrafficDirection direction,
                      std::string_view bytes, std::string meaning, bool bad, bool wholeFrame) {
    TrafficCounters& counters = countersOf(line);
    if (wholeFrame) ++counters.frames;
    if (bad && direction == TrafficDirection::Received) ++counters.badReplies;
    if (paused_) return;
    if (entries_.size() == kMaxEntries) {
        // The first number moves with the removal, so the remaining entries keep their numbers.
        entries_.pop_front();
        ++firstRowNumber_;
        ++update_.dropped;
    }
    entries_.push_back({at.toMSecsSinceEpoch(), at.offsetFromUtc(), line, direction,
                        std::string(bytes.substr(0, kMaxEntryBytes)), std::move(meaning), bad});
    ++update_.added;
}

std::string LineTraffic::hex(std::string_view bytes) {
    std::string text = DisplayAsHex(bytes);
    // Drops the last character DisplayAsHex() gives; an empty text has none, and pop_back() on it
    // would be undefined.
    if (!text.empty()) text.pop_back();
    return text;
}

std::string LineTraffic::printable(std::string_view bytes) {
    std::string text(bytes);
    for (char& c : text) {
        // Where char is signed, bytes from 0x80 up are negative and fall under the first test;
        // elsewhere the second catches them. Tabs and line ends become dots too, so they cannot
        // break the columns of a saved file.
        if (c < 0x20 || c > 0x7E) c = '.';
    }
    return text;
}

// A request still waiting is not among the silences yet, since they are counted when a later one
// goes out.
std::string LineTraffic::countersText(TrafficLine line) const {
    const TrafficCounters& c = counters(line);
    std::string text = std::to_string(c.frames) + " frames, " + std::to_string(c.badReplies) +
                       " bad replies, " + std::to_string(c.silences) + " silences";
    if (line == TrafficLine::Controller) {
        text += ", " + std::to_string(c.lockRetries) + " keypad lock retries";
    }
    return text;
}

std::string LineTraffic::entryText(const TrafficEntry& entry) {
    return entry.at().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toStdString() + '\t' +
           trafficLineName(entry.line) + '\t' +
           (entry.direction == TrafficDirection::Sent ? "sent" : "received") + '\t' +
           hex(entry.bytes) + '\t' + printable(entry.bytes) + '\t' + entry.meaning;
}

// The counters run since the last clear and may exceed the rows below them, as rows dropped at the
// limit or skipped during a pause are counted but no longer listed.
std::string LineTraffic::text() const {
    std::string text = "Kyrno line monitor\n";
    for (const TrafficLine line : {TrafficLine::Detector, TrafficLine::Controller}) {
        text += std::string(trafficLineName(line)) + ": " + countersText(line) + '\n';
    }
    text += "time\tline\tdirection\thex\ttext\tmeaning\n";
    for (const TrafficEntry& entry : entries_) text += entryText(entry) + '\n';
    return text;
}

}  // namespace kyrno
