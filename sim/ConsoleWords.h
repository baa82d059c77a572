#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace kyrno {

// What a console command answers: text for stdout, or for stderr when the command was refused
// (and changed nothing).
struct ConsoleReply {
    std::string text;
    bool error = false;
    bool quit = false;
};

inline ConsoleReply consoleFailure(std::string text) {
    return {std::move(text), true, false};
}

// Pulls an instrument's line out (false) or plugs it in again (true); says what happened, or
// throws std::runtime_error when it cannot be done.
using LinePlug = std::function<std::string(bool plugged)>;
// Has an instrument's line pass its replies on in two pieces (true) or whole (false); says so.
using LineSplit = std::function<std::string(bool split)>;

// The words of a typed line.
std::string_view trimmed(std::string_view text);
// Splits off the first word; the rest is trimmed.
std::pair<std::string_view, std::string_view> firstWord(std::string_view text);
// True for the word yes, false for the word no, nothing for any other.
std::optional<bool> choice(std::string_view word, std::string_view yes, std::string_view no);
// A decimal number from low to high that is the whole word; nothing for anything else.
std::optional<double> numberWithin(std::string_view word, double low, double high);

}  // namespace kyrno
