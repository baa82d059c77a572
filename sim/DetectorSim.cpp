/*
 * Plays a detector on a serial line: bytes gather until a CR, then the finished command is logged,
 * carried out and answered with a frame holding the current count. The unfinished line is kept
 * between calls, so a command may arrive in pieces, or several in one call.
 */
#include "DetectorSim.h"

#include <cstdio>
#include <optional>

namespace kyrno {

namespace {

// Takes exactly two digits of either case: "1F" gives 1 * 16 + 15 = 31, while "F" or "01F" gives
// nothing.
std::optional<int> hexByte(const std::string& text) {
    if (text.size() != 2) return std::nullopt;
    int value = 0;
    for (const char c : text) {
        int digit;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else if (c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else {
            return std::nullopt;
        }
        value = value * 16 + digit;
    }
    return value;
}

}  // namespace

// Count 0x0123, echo 'A' and data 0x0D give "0123,A0D" and a CR.
std::string DetectorSim::frame(std::uint16_t count, char echo, std::uint8_t data) {
    char text[16];
    std::snprintf(text, sizeof text, "%04X,%c%02X\r", static_cast<unsigned>(count), echo,
                  static_cast<unsigned>(data));
    return text;
}

std::uint8_t DetectorSim::statusBits() const {
    // The trap bit is inverted: it is set while no trap is in. Argon and air present without a
    // trap give 0x01 + 0x04 + 0x08 = 0x0D.
    return static_cast<std::uint8_t>((trap_ ? 0 : 0x01) | (argon_ ? 0x04 : 0) | (air_ ? 0x08 : 0));
}

void DetectorSim::receive(std::string_view bytes) {
    for (const char c : bytes) {
        if (c != '\r') {
            // Characters past the limit are dropped up to the next CR; the first 32 are still
            // logged and looked up as a command.
            if (line_.size() < kMaxLine) line_.push_back(c);
            continue;
        }
        const std::string command = std::move(line_);
        // A moved-from string has no promised content, so it is cleared before the next command
        // gathers in it.
        line_.clear();
        if (commands_.size() == kMaxCommands) commands_.erase(commands_.begin());
        commands_.push_back(command);
        // Runs even when silent, so a filter or gain command still takes effect without a reply.
        const std::string reply = answer(command);
        if (!silent_ && !reply.empty()) transmit(reply);
    }
}

std::string DetectorSim::answer(const std::string& command) {
    if (command.size() < 2) return {};
    const char mark = command[0];
    const char letter = command[1];
    const std::string argument = command.substr(2);
    if (command == "?A") return frame(count_, 'A', statusBits());
    if (command == "$F") return frame(count_, 'F', static_cast<std::uint8_t>(filter_));
    // The run-phase commands are fixed words ("!H0L", "!HE9", ...), not numbers.
    if (mark == '!' && letter == 'H' && argument.size() == 2) return frame(count_, 'H', 0);
    // From here on the argument must be hex, so the "!H" words had to be answered above: "0L"
    // would fail here.
    const std::optional<int> value = hexByte(argument);
    if (!value) return {};
    if (mark == '*' && letter == 'F') {
        // A setting out of range is ignored and the reply shows the one in force: with filter 32,
        // "*F50" asks for 80 and is answered with data 20 (hex).
        if (*value >= 1 && *value <= 64) filter_ = *value;
        return frame(count_, 'F', static_cast<std::uint8_t>(filter_));
    }
    if (mark == '!' && letter == 'B') {
        gainMode_ = *value;
        return frame(count_, 'B', static_cast<std::uint8_t>(*value));
    }
    if (mark == '!' && letter == 'Z') {
        return frame(count_, letter, static_cast<std::uint8_t>(*value));
    }
    return {};
}

ModemLines DetectorSim::lines() const {
    ModemLines lines;
    lines.dsr = dsr_;
    lines.dcd = dcd_;
    // CTS has no setter of its own; it follows DSR.
    lines.cts = dsr_;
    return lines;
}

void DetectorSim::setDsr(bool high) {
    // linesChanged() is called only for a real change, and after the new level is stored, so
    // lines() already gives it.
    if (dsr_ == high) return;
    dsr_ = high;
    linesChanged();
}

void DetectorSim::setDcd(bool high) {
    if (dcd_ == high) return;
    dcd_ = high;
    linesChanged();
}

}  // namespace kyrno
