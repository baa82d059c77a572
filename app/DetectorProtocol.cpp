/*
 * Builds the detector's command texts and turns the characters it sends back into frames and
 * signal values. Received characters go in through append(), takeCandidate() hands out the oldest
 * stretch ending in a carriage return, and parseFrame() decides whether that is a frame. The
 * assembler checks no content, so a candidate may still be refused.
 */
#include "DetectorProtocol.h"

#include <cstdio>

#include "DecimalText.h"

namespace kyrno::detector {

namespace {

std::optional<unsigned> parseHex(std::string_view digits) {
    if (digits.empty()) return std::nullopt;
    unsigned value = 0;
    for (const char c : digits) {
        unsigned digit;
        if (c >= '0' && c <= '9') {
            digit = static_cast<unsigned>(c - '0');
        } else if (c >= 'A' && c <= 'F') {
            digit = static_cast<unsigned>(c - 'A' + 10);
        } else if (c >= 'a' && c <= 'f') {
            digit = static_cast<unsigned>(c - 'a' + 10);
        } else {
            return std::nullopt;
        }
        value = value * 16 + digit;
    }
    return value;
}

std::string withHexByte(const char* prefix, int byte) {
    char text[8];
    std::snprintf(text, sizeof text, "%s%02X", prefix, static_cast<unsigned>(byte & 0xFF));
    return text;
}

}  // namespace

int gainCode(int gainIndex) {
    switch (gainIndex) {
        case 1: return 0x40;
        case 2: return 0x80;
        case 3: return 0xC0;
        default: return 0x00;
    }
}

int modeCode(int modeIndex) {
    switch (modeIndex) {
        case 1: return 0x30;
        case 2: return 0x20;
        default: return 0x00;
    }
}

// The gain codes use the top two bits of the byte and the mode codes the two below, so their sum
// never carries: 0x80 + 0x30 = 0xB0 gives "!BB0".
std::string gainModeCommand(int gain, int mode) { return withHexByte("!B", gain + mode); }

std::string filterCommand(int filter) { return withHexByte("*F", filter); }

std::optional<Frame> parseFrame(std::string_view text) {
    if (text.size() != kFrameLength || text.find(',') != 4 || text.back() != kCarriageReturn) {
        return std::nullopt;
    }
    const std::optional<unsigned> count = parseHex(text.substr(0, 4));
    const std::optional<unsigned> data = parseHex(text.substr(6, 2));
    if (!count || !data) return std::nullopt;
    return Frame{static_cast<std::uint16_t>(*count), text[5], static_cast<std::uint8_t>(*data)};
}

// The full count 65535 maps to 6553.5, a tenth per count: 1234 gives 123.4.
double signalValue(std::uint16_t count) { return count * 6553.5 / 65535; }

std::string formatSignal(double value, char decimalSeparator) {
    return formatDecimal("%8.3f", value, decimalSeparator);
}

void FrameAssembler::append(char c) {
    if (c == kCarriageReturn) {
        pending_.push_back(c);
        sinceCarriageReturn_ = 0;
    } else if (sinceCarriageReturn_ <= kFrameLength) {
        // The cap lies above the frame length, so an overlong run stays too long for parseFrame()
        // instead of being cut down to a frame's size.
        pending_.push_back(c);
        ++sinceCarriageReturn_;
    }
}

// Takes one candidate per call, its carriage return included; an unfinished tail stays pending for
// later characters.
std::optional<std::string> FrameAssembler::takeCandidate() {
    const auto end = pending_.find(kCarriageReturn);
    if (end == std::string::npos) return std::nullopt;
    std::string candidate = pending_.substr(0, end + 1);
    pending_.erase(0, end + 1);
    return candidate;
}

}  // namespace kyrno::detector
