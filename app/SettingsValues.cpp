/*
 * Turns settings text into integers, booleans and doubles, and back into text. Each parser gives
 * nullopt unless the whole text, blanks at its ends aside, forms one value, so a half-valid entry
 * yields nothing. Booleans pass through the integer parser; numbers have their regional separator
 * turned into a point first, the only one std::from_chars knows.
 */
#include "SettingsValues.h"

#include <QLocale>
#include <cctype>
#include <charconv>
#include <limits>

#include "DecimalText.h"

namespace kyrno::settings {

namespace {

std::string_view trimmed(std::string_view text) {
    // The cast is needed because isspace is undefined for a negative char, such as a byte of
    // UTF-8.
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
        text.remove_prefix(1);
    }
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
        text.remove_suffix(1);
    }
    return text;
}

std::optional<std::int32_t> parseHex(std::string_view digits) {
    // Eight digits fill 32 bits, so none that pass can overflow. Leading zeros count too:
    // "000000001" is refused.
    if (digits.empty() || digits.size() > 8) return std::nullopt;
    std::uint32_t value = 0;
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    // The bits are kept, so "FFFFFFFF" gives -1.
    return static_cast<std::int32_t>(value);
}

}  // namespace

std::optional<std::int32_t> parseInteger(std::string_view text) {
    text = trimmed(text);
    if (text.size() >= 3 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        return parseHex(text.substr(2));
    }
    if (!text.empty() && text[0] == '$') return parseHex(text.substr(1));
    // from_chars takes a minus but no plus.
    if (!text.empty() && text[0] == '+') text.remove_prefix(1);
    if (text.empty() || text[0] == '+') return std::nullopt;
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::string formatInteger(std::int64_t value) {
    return std::to_string(value);
}

std::optional<bool> parseBoolean(std::string_view text) {
    const std::optional<std::int32_t> value = parseInteger(text);
    if (!value) return std::nullopt;
    return *value != 0;
}

std::optional<double> parseNumber(std::string_view text, char decimalSeparator) {
    text = trimmed(text);
    if (text.empty() || text.size() > 64) return std::nullopt;
    // Only the regional separator may stand for the decimal point: with a decimal comma, "450.0"
    // is no number.
    std::string canonical(text);
    // With a comma, "450,5" becomes "450.5". Other letters are refused here because from_chars
    // would take "inf" and "nan".
    for (char& c : canonical) {
        if (c == decimalSeparator) {
            c = '.';
        } else if (c == '.' || !(std::isdigit(static_cast<unsigned char>(c)) || c == '-' ||
                                 c == '+' || c == 'e' || c == 'E')) {
            return std::nullopt;
        }
    }
    const char* begin = canonical.data() + (canonical[0] == '+' ? 1 : 0);
    double value = 0;
    const auto [end, error] = std::from_chars(begin, canonical.data() + canonical.size(), value);
    if (error != std::errc() || end != canonical.data() + canonical.size()) return std::nullopt;
    return value;
}

std::string formatNumber(double value, char decimalSeparator) {
    // The width pads 40 to " 40.0"; parseNumber trims that blank.
    return formatDecimal("%5.1f", value, decimalSeparator);
}

char regionalDecimalSeparator() {
    const QString point = QLocale().decimalPoint();
    return point.size() == 1 && point[0].unicode() < 0x80 ? point[0].toLatin1() : '.';
}

}  // namespace kyrno::settings
