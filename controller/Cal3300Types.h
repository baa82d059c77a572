#pragma once

// The types the controller component declares for its hosts, and the conversions between them
// and what goes on the controller's line.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kyrno {

class TCal3300;

// A Modbus slave address, 1..247.
using TAddrRange = std::uint8_t;
// A set-point ramp rate, 0..9995.
using TRampRate = std::uint16_t;
// A soak time in seconds, 0..3600 (stored as given).
using TTime = std::uint16_t;

enum class TButtonPressed { bpSelect, bpUp, bpDown };

// One PID set of the controller: proportional band, integral time, derivative time, cycle time.
struct TTuneRec {
    std::int32_t Band = 0;
    std::int32_t Intt = 0;
    std::int32_t Dert = 0;
    std::int32_t Cyct = 0;

    bool operator==(const TTuneRec&) const = default;
};

// What went wrong, as OnError reports it; hosts may rely on the ordinals 0 to 6.
enum class TErrors : int { Error1, Error2, Error3, Error4, Error5, ErrorC, ErrorH };

// Character formats of the controller's line: 8 data bits and 1 stop bit, with no, even or odd
// parity. A value outside the three names may be held; it names no format.
enum class TDataBits : std::uint8_t { N81, E81, O81 };

// Baud rates of the controller's line. A value outside the five may be held; it names no rate.
enum class TBaudRate : std::uint8_t { br1200, br2400, br4800, br9600, br19200 };

using TNotifyEvent = std::function<void(TCal3300& Sender)>;
// The bytes received from the controller so far, one character per byte, before any check.
using TUpdateEvent = std::function<void(TCal3300& Sender, const std::string& _message)>;
using TErrorEvent = std::function<void(TCal3300& Sender, TErrors Error)>;
// A temperature reading of the trap, in degrees.
using TTemperatureEvent = std::function<void(TCal3300& Sender, float degrees)>;

// "N81", "E81" or "O81"; empty for a value that names no format.
std::string dataBitsName(TDataBits dataBits);
// The format a name stands for, in any letter case.
std::optional<TDataBits> dataBitsNamed(std::string_view name);
// 1200 .. 19200; 0 for a value that names no rate.
int baudOf(TBaudRate baudRate);

// Degrees as the controller's registers hold them: tenths of a degree in an unsigned 16-bit word,
// rounded to the nearest. Values outside the word are limited to it instead of wrapping round, so
// a negative set point can never reach the heater as thousands of degrees; not-a-number gives 0.
std::uint16_t tenthsOnWire(float degrees);

// A temperature as the display shows it: five characters with one decimal, blank-padded on the
// left ("450.0", " 40.0"), with a point whatever the locale.
std::string degreesText(float degrees);

}  // namespace kyrno
