/*
 * Turns detector commands into text and detector characters into checked frames, and names
 * commands for display. Received characters go through FrameAssembler::append, come out one
 * candidate at a time from takeCandidate, and become a Frame only if parseFrame accepts them. A
 * frame carries just the echoed letter, so telling what it answers takes the command that was
 * sent: answers and replyKind compare the two. Only the assembler holds state.
 */
#include "DetectorProtocol.h"

#include <charconv>
#include <cstdio>
#include <utility>

#include "DecimalText.h"

namespace kyrno::detector {

namespace {

// Hexadecimal digits in either case and nothing else: no sign, no prefix, no blanks.
std::optional<unsigned> parseHex(std::string_view digits) {
    unsigned value = 0;
    const char* end = digits.data() + digits.size();
    const auto [stop, error] = std::from_chars(digits.data(), end, value, 16);
    // Parsing stops at the first character that is not a digit, so "1G" would read as 1 if the
    // stop position were not compared with the end.
    if (digits.empty() || error != std::errc() || stop != end) return std::nullopt;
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
        case 1:
            return 0x40;
        case 2:
            return 0x80;
        case 3:
            return 0xC0;
        default:
            return 0x00;
    }
}

int modeCode(int modeIndex) {
    switch (modeIndex) {
        case 1:
            return 0x30;
        case 2:
            return 0x20;
        default:
            return 0x00;
    }
}

std::string gainModeCommand(int gain, int mode) {
    // The two codes occupy separate bits, so adding them merges them: gain index 2 and mode index
    // 1 give 0x80 + 0x30, sent as "!BB0".
    return withHexByte("!B", gain + mode);
}

std::string filterCommand(int filter) {
    return withHexByte("*F", filter);
}

std::chrono::milliseconds paceAfter(std::string_view command) {
    // A gain/mode command anywhere in the text holds the line, as the detector needs it.
    return command.find("!B") != std::string_view::npos ? std::chrono::milliseconds(3000)
                                                        : std::chrono::milliseconds(500);
}

bool answers(const Frame& frame, std::string_view command) {
    return command.size() >= 2 && frame.echo == command[1];
}

bool answersRunCommand(const Frame& frame) {
    // Any command with H as its second character would serve here, as only that letter is
    // compared.
    return answers(frame, kHeaterIdle);
}

ReplyKind replyKind(const Frame& frame, std::string_view command) {
    // Passing this test also proves the command has two characters, which makes reading command[0]
    // below valid.
    if (!answers(frame, command)) return ReplyKind::SignalOnly;
    if (command[0] == '$' && frame.echo == 'F') return ReplyKind::Filter;
    if (command[0] == '?' && frame.echo == 'A') return ReplyKind::Status;
    return ReplyKind::SignalOnly;
}

std::optional<Frame> parseFrame(std::string_view text) {
    // The length is tested first, so the fixed offsets below stay inside the text and back() is
    // not called on an empty one.
    if (text.size() != kFrameLength || text.find(',') != 4 || text.back() != kCarriageReturn) {
        return std::nullopt;
    }
    const std::optional<unsigned> count = parseHex(text.substr(0, 4));
    const std::optional<unsigned> data = parseHex(text.substr(6, 2));
    if (!count || !data) return std::nullopt;
    // "01C2,A05" and its CR give count 450, echo 'A' and data 5.
    return Frame{static_cast<std::uint16_t>(*count), text[5], static_cast<std::uint8_t>(*data)};
}

double signalValue(std::uint16_t count) {
    return count * 6553.5 / 65535;
}

std::string formatSignal(double value, char decimalSeparator) {
    return formatDecimal("%8.3f", value, decimalSeparator);
}

void FrameAssembler::append(char c) {
    if (c == kCarriageReturn) {
        pending_.push_back(c);
        sinceCarriageReturn_ = 0;
    } else if (sinceCarriageReturn_ <= kFrameLength) {
        pending_.push_back(c);
        ++sinceCarriageReturn_;
    }
}

std::optional<std::string> FrameAssembler::takeCandidate() {
    const auto end = pending_.find(kCarriageReturn);
    if (end == std::string::npos) return std::nullopt;
    std::string candidate = pending_.substr(0, end + 1);
    pending_.erase(0, end + 1);
    return candidate;
}

std::string commandMeaning(std::string_view command) {
    // The array size must match the rows: a larger one would leave null pointers for the loop
    // below to dereference.
    static const std::array<std::pair<const std::string*, const char*>, 9> kNamed = {{
        {&kResetCommand, "reset"},
        {&kStatusQuery, "status query"},
        {&kFilterQuery, "filter query"},
        {&kStandbyHot, "standby, trap kept hot"},
        {&kStandbyCool, "standby, trap cool"},
        {&kHeaterIdle, "heater idle"},
        {&kSoakEnded, "soak ended"},
        {&kTemperatureDown, "temperature down"},
        {&kTuneAtSetPoint1, "tune at set point 1"},
    }};
    for (const auto& [text, meaning] : kNamed) {
        if (command == *text) return meaning;
    }
    for (std::size_t step = 0; step < kRunStart.size(); ++step) {
        const std::string ofPair = " (" + std::to_string(step + 1) + " of 2)";
        if (command == kRunStart[step]) return "run start" + ofPair;
        if (command == kRunAbort[step]) return "run abort" + ofPair;
    }
    const std::optional<unsigned> byte =
        command.size() == 4 ? parseHex(command.substr(2, 2)) : std::nullopt;
    // Reverses gainModeCommand: in "!BB0", 0xB0 >> 6 is 2, so gain 100, and the mode bits 0x30
    // read "Ref". A byte shifted by 6 is at most 3, which keeps the index inside kGains.
    if (byte && command.substr(0, 2) == "!B") {
        static const char* const kGains[] = {"1", "10", "100", "1000"};
        const unsigned modeBits = *byte & 0x30;
        const char* mode = modeBits == 0x30 ? "Ref" : modeBits == 0x20 ? "Emission" : "Ratio";
        return std::string("gain ") + kGains[*byte >> 6] + ", mode " + mode;
    }
    // The argument is hexadecimal but shown in decimal, so "*F10" reads "filter 16".
    if (byte && command.substr(0, 2) == "*F") return "filter " + std::to_string(*byte);
    return {};
}

}  // namespace kyrno::detector
