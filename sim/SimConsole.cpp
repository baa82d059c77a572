/*
 * Turns one typed line into a change of the simulated detector and a reply to show. The first word
 * picks the command: those with handling of their own are tried first, then a table of two-way
 * switches, and a word found in neither is refused. Controller lines are passed on without their
 * first word. Bad arguments come back as failure replies, so the caller decides where to print
 * them and whether to go on.
 */
#include "SimConsole.h"

#include <charconv>
#include <cstdio>
#include <functional>
#include <optional>
#include <stdexcept>

namespace kyrno {

namespace {

// Raw text for the line may be long enough to overflow a receiver, but not without bound.
constexpr std::size_t kMaxGarbage = 256;

// "\r", "\n" and "\\" stand for themselves, so a made-up frame can be typed.
std::string unescaped(std::string_view text) {
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A backslash at the end, or before any other character, is kept as typed: a\r becomes two
        // bytes, while a\x stays three.
        if (text[i] == '\\' && i + 1 < text.size()) {
            const char next = text[i + 1];
            if (next == 'r' || next == 'n' || next == '\\') {
                bytes.push_back(next == 'r' ? '\r' : next == 'n' ? '\n' : '\\');
                // Steps over the escaped character as well. Without this the second backslash of
                // \\r would be read again as the start of \r; as it is, the result is a backslash
                // and an r.
                ++i;
                continue;
            }
        }
        bytes.push_back(text[i]);
    }
    return bytes;
}

}  // namespace

std::string SimConsole::help() {
    return "commands:\n"
           "  argon on|off       argon present or absent\n"
           "  air on|off         air present or absent\n"
           "  trap in|out        sample trap inserted or taken out\n"
           "  signal <count>     signal count 0..65535 (shown as count/10)\n"
           "  silent on|off      take commands but answer none\n"
           "  garbage <text>     send text as is on the line (\\r, \\n, \\\\ allowed)\n"
           "  split on|off       send each reply in two pieces, 50 ms apart\n"
           "  unplug             pull the detector's line out, as an adapter unplugged\n"
           "  plug               plug it in again, at the same link\n"
           "  status             show both instruments' state\n"
           "  help               this list\n"
           "  quit               end kyrno-sim\n" +
           ControllerConsole::help();
}

std::string SimConsole::detectorStatus() const {
    const auto onOff = [](bool on) { return on ? "on" : "off"; };
    char gainMode[8];
    // Padded to two digits, so 5 shows as 0x05; snprintf cuts whatever would not fit the buffer.
    std::snprintf(gainMode, sizeof gainMode, "0x%02X", static_cast<unsigned>(detector_.gainMode()));
    return std::string("detector: argon ") + (detector_.argon() ? "present" : "absent") + ", air " +
           (detector_.air() ? "present" : "absent") + ", trap " +
           (detector_.trapInserted() ? "in" : "out") + ", signal " +
           std::to_string(detector_.signalCount()) + ", filter " +
           std::to_string(detector_.filter()) + ", gain/mode " + gainMode + ", silent " +
           onOff(silent_) + ", last command " +
           (detector_.commands().empty() ? std::string("none") : detector_.commands().back());
}

SimConsole::Reply SimConsole::execute(std::string_view line) {
    const auto [command, argument] = firstWord(trimmed(line));
    // A line without a word gets an empty reply, for which the main program prints nothing.
    if (command.empty()) return {};
    if (command == "help") return {help()};
    if (command == "status") return {detectorStatus() + "\n" + controller_.status()};
    if (command == "controller") return controller_.execute(argument);
    // Only asks for the end: the caller that reads typed lines sees the quit flag and stops the
    // event loop.
    if (command == "quit") return {"bye", false, true};
    if (command == "unplug" || command == "plug") {
        // The callback is optional in the constructor, and calling an empty one would throw.
        if (!plug_) return consoleFailure("this detector's line cannot be unplugged");
        try {
            return {plug_(command == "plug")};
        } catch (const std::runtime_error& error) {
            // A pseudo-terminal or link that cannot be had becomes a reply, so the simulator keeps
            // running. ServedLine has not set its server by then, and plug can be tried again.
            return consoleFailure(error.what());
        }
    }
    if (command == "split") {
        if (!split_) return consoleFailure("this detector's line cannot split its replies");
        const std::optional<bool> split = choice(argument, "on", "off");
        if (!split) return consoleFailure("split needs on or off");
        return {split_(*split)};
    }
    if (command == "garbage") {
        if (argument.empty()) return consoleFailure("garbage needs the text to send");
        // The limit counts characters as typed. Escapes only shorten the text, so the bytes sent
        // stay within it too: 256 characters of \r pairs make 128 bytes.
        if (argument.size() > kMaxGarbage) {
            return consoleFailure("garbage takes at most " + std::to_string(kMaxGarbage) +
                                  " characters");
        }
        detector_.sendRaw(unescaped(argument));
        return {"sent"};
    }
    if (command == "signal") {
        // Wider than the 16 bits the detector takes, so that 70000 is parsed and refused below;
        // narrowed first, it would pass as 4464.
        unsigned value = 0;
        const auto [end, error] =
            std::from_chars(argument.data(), argument.data() + argument.size(), value);
        // from_chars stops at the first character that is no digit and still reports success, so
        // the end is compared as well: "12x" is refused. A minus sign fails at once, as the type
        // is unsigned.
        if (argument.empty() || error != std::errc() || end != argument.data() + argument.size() ||
            value > 65535) {
            return consoleFailure("signal needs a count from 0 to 65535, got \"" +
                                  std::string(argument) + "\"");
        }
        detector_.setSignalCount(static_cast<std::uint16_t>(value));
        return {"detector: signal " + std::to_string(value)};
    }
    // The reply says what the detector is now, as its status does, not the command again.
    struct Switch {
        std::string_view name, yes, no;
        std::function<void(bool)> set;
        // Kept apart from the words typed: "argon on" is answered with "detector: argon present".
        std::string_view nowYes, nowNo;
    };
    const Switch switches[] = {
        {"argon", "on", "off", [this](bool on) { detector_.setArgon(on); }, "present", "absent"},
        {"air", "on", "off", [this](bool on) { detector_.setAir(on); }, "present", "absent"},
        {"trap", "in", "out", [this](bool in) { detector_.setTrapInserted(in); }, "in", "out"},
        {"silent", "on", "off",
         [this](bool on) {
             detector_.setSilent(on);
             silent_ = on;
         },
         "on", "off"},
    };
    for (const Switch& entry : switches) {
        if (command != entry.name) continue;
        const std::optional<bool> value = choice(argument, entry.yes, entry.no);
        if (!value) {
            return consoleFailure(std::string(entry.name) + " needs " + std::string(entry.yes) +
                                  " or " + std::string(entry.no));
        }
        entry.set(*value);
        return {"detector: " + std::string(entry.name) + " " +
                std::string(*value ? entry.nowYes : entry.nowNo)};
    }
    return consoleFailure("unknown command \"" + std::string(command) + "\" (type help)");
}

}  // namespace kyrno
