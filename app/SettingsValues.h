#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kyrno::settings {

// Integers are decimal with an optional sign; "0x"/"0X" followed by digits, or "$", mark
// hexadecimal (up to 32 bits, read as a signed 32-bit value). Anything else is no integer.
std::optional<std::int32_t> parseInteger(std::string_view text);
std::string formatInteger(std::int64_t value);

// Booleans are stored as "1"/"0" and read as integers: non-zero is true.
std::optional<bool> parseBoolean(std::string_view text);
inline std::string formatBoolean(bool value) {
    return value ? "1" : "0";
}

// Numbers: "%5.1f" with the regional decimal separator; read back with the same separator,
// blanks around the text ignored.
std::optional<double> parseNumber(std::string_view text, char decimalSeparator);
std::string formatNumber(double value, char decimalSeparator);

// The decimal separator of the user's regional number settings.
char regionalDecimalSeparator();

}  // namespace kyrno::settings
