#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The detector's ASCII protocol: commands are a mark ("!", "?", "$", "*"), a letter and none or
// two hexadecimal argument characters, ended by CR; every reply is a 9-character frame
// "cccc,edd" + CR: a 16-bit count, the echoed command letter and a data byte.
namespace kyrno::detector {

inline constexpr char kCarriageReturn = '\r';
inline constexpr std::size_t kFrameLength = 9;

// Resets the detector: the first write on a newly opened line and the last before it closes.
inline const std::string kResetCommand = "!Z00";
inline const std::string kStatusQuery = "?A";
inline const std::string kFilterQuery = "$F";

// The run's phases, as the detector is told of them.
// At standby, the trap kept hot between runs (set point 2 above 40), or not.
inline const std::string kStandbyHot = "!H28";
inline const std::string kStandbyCool = "!H30";
// The controller idle or its line closed; the end of the soak of a tune at a cold set point 2.
inline const std::string kHeaterIdle = "!H00";
inline const std::string kSoakEnded = "!H0C";
inline const std::string kTemperatureDown = "!H2L";
inline const std::string kTuneAtSetPoint1 = "!HE8";
// Each pair goes in this order.
inline const std::array<std::string, 2> kRunStart = {"!HE9", "!H0L"};
inline const std::array<std::string, 2> kRunAbort = {"!H1H", "!H1L"};

// How long the line is left to the detector after a command: a gain/mode change takes 3 s to
// settle, every other command 500 ms.
std::chrono::milliseconds paceAfter(std::string_view command);

// Gain and mode share one byte: gain in bits 7-6, mode in bits 5-4. Unknown indexes give 0.
int gainCode(int gainIndex);
int modeCode(int modeIndex);
// "!B" and the byte gain + mode as two upper-case hexadecimal digits.
std::string gainModeCommand(int gain, int mode);
// "*F" and the filter (1..64) as two upper-case hexadecimal digits.
std::string filterCommand(int filter);

// What a command (without its CR) asks of the detector, in words for the line monitor: "status
// query", "gain 10, mode Ref", "run start (1 of 2)". Empty for a command it does not know.
std::string commandMeaning(std::string_view command);

struct Frame {
    std::uint16_t count = 0;
    char echo = 0;
    std::uint8_t data = 0;
};

// A whole frame (its CR included): exactly 9 characters, the first comma fifth, hexadecimal
// count and data fields in either case. Anything else is not a frame.
std::optional<Frame> parseFrame(std::string_view text);

// Whether the frame answers the command: it echoes the command's letter.
bool answers(const Frame& frame, std::string_view command);
// Whether the frame answers one of the run's phase commands, which all begin "!H".
bool answersRunCommand(const Frame& frame);
// Which of the replies that carry data the frame is, given the command it answers.
enum class ReplyKind { SignalOnly, Status, Filter };
ReplyKind replyKind(const Frame& frame, std::string_view command);

// The signal a count stands for: one tenth of it (FFFF reads 6553.5).
double signalValue(std::uint16_t count);
// "%8.3f" with the given decimal separator.
std::string formatSignal(double value, char decimalSeparator);

// Status bits of the reply to "?A".
inline constexpr std::uint8_t kNoTrap = 0x01;
inline constexpr std::uint8_t kArgonPresent = 0x04;
inline constexpr std::uint8_t kAirPresent = 0x08;

// Gathers the characters of the line into candidate frames. A candidate is everything up to and
// including a CR; it is taken out whole, so frames that arrive together or while an earlier one is
// being handled are each parsed. A candidate can only be a frame when it is 9 characters long, so
// characters past the tenth before a CR are dropped: the buffer stays bounded and the candidate
// is rejected as it would have been.
class FrameAssembler {
public:
    void append(char c);
    // The next candidate ending in CR, taken out of the buffer; none while no CR has arrived.
    std::optional<std::string> takeCandidate();
    void clear() {
        pending_.clear();
        sinceCarriageReturn_ = 0;
    }
    const std::string& pending() const { return pending_; }

private:
    std::string pending_;
    std::size_t sinceCarriageReturn_ = 0;
};

}  // namespace kyrno::detector
