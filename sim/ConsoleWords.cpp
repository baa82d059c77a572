/*
 * Cuts a typed line into words and reads them as switches or numbers, giving an empty optional for
 * a word that does not fit.
 */
#include "ConsoleWords.h"

#include <charconv>

namespace kyrno {

// The result is a view into text, which must outlive it.
std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

std::pair<std::string_view, std::string_view> firstWord(std::string_view text) {
    const auto end = text.find_first_of(" \t");
    // Text must come in trimmed: " heat 5" would give an empty first word and "heat 5" as the
    // rest.
    if (end == std::string_view::npos) return {text, {}};
    return {text.substr(0, end), trimmed(text.substr(end))};
}

std::optional<bool> choice(std::string_view word, std::string_view yes, std::string_view no) {
    if (word == yes) return true;
    if (word == no) return false;
    return std::nullopt;
}

std::optional<double> numberWithin(std::string_view word, double low, double high) {
    double value = 0.0;
    // No exponent: "1e3" is a typing slip, not a temperature. "inf" and "nan" fail the range.
    const auto [end, error] =
        std::from_chars(word.data(), word.data() + word.size(), value, std::chars_format::fixed);
    // Parsing stops at the first character it cannot use, so "12x" yields 12 with end short of the
    // word's end; the whole word must be used up.
    if (word.empty() || error != std::errc() || end != word.data() + word.size()) {
        return std::nullopt;
    }
    if (!(value >= low && value <= high)) return std::nullopt;
    return value;
}

}  // namespace kyrno
