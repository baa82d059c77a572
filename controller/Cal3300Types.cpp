/*
 * Converts between the controller's typed settings or temperatures and the text, rates and
 * register words that stand for them. An enum value serves as an index into a table here, so table
 * order must follow enumerator order; an index past the end yields an empty name or 0. The
 * functions keep no state and can be called in any order.
 */
#include "Cal3300Types.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>

namespace kyrno {

namespace {
constexpr std::array<const char*, 3> kDataBitsNames{"N81", "E81", "O81"};
constexpr std::array<int, 5> kBauds{1200, 2400, 4800, 9600, 19200};
constexpr int kDegreesWidth = 5;
}  // namespace

std::string dataBitsName(TDataBits dataBits) {
    const auto index = static_cast<std::size_t>(dataBits);
    return index < kDataBitsNames.size() ? kDataBitsNames[index] : std::string();
}

std::optional<TDataBits> dataBitsNamed(std::string_view name) {
    const auto sameLetters = [name](std::string_view known) {
        return std::equal(name.begin(), name.end(), known.begin(), known.end(), [](char a, char b) {
            // Only the caller's letter is folded, so the table's names must be upper case: "e81"
            // then matches "E81".
            return std::toupper(static_cast<unsigned char>(a)) == b;
        });
    };
    for (std::size_t i = 0; i < kDataBitsNames.size(); ++i) {
        if (sameLetters(kDataBitsNames[i])) return static_cast<TDataBits>(i);
    }
    return std::nullopt;
}

int baudOf(TBaudRate baudRate) {
    const auto index = static_cast<std::size_t>(baudRate);
    return index < kBauds.size() ? kBauds[index] : 0;
}

std::uint16_t tenthsOnWire(float degrees) {
    if (std::isnan(degrees)) return 0;
    const double tenths = std::round(static_cast<double>(degrees) * 10.0);
    // Limiting comes before the cast because converting an out-of-range double to an integer is
    // undefined: -5.0 gives -50 tenths and goes out as 0.
    return static_cast<std::uint16_t>(std::clamp(tenths, 0.0, 65535.0));
}

std::string degreesText(float degrees) {
    char digits[48];
    const auto [end, error] =
        std::to_chars(std::begin(digits), std::end(digits), degrees, std::chars_format::fixed, 1);
    std::string text(std::begin(digits), error == std::errc() ? end : std::begin(digits));
    if (text.size() < kDegreesWidth) text.insert(0, kDegreesWidth - text.size(), ' ');
    return text;
}

}  // namespace kyrno
