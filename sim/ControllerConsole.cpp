/*
 * Turns typed commands into calls on a simulated temperature controller and answers each with
 * text. A line is split into a command and the rest, then tried in turn as a status request, a
 * plug command, a quantity with a range, and an on/off switch; the first match returns. Arguments
 * are checked before a setter runs, so a refused quantity or switch changes neither the controller
 * nor the console. Each fault switch also sets a flag here, and status() joins those flags with
 * what the controller itself reports.
 */
#include "ControllerConsole.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <limits>
#include <stdexcept>

namespace kyrno {

namespace {

// The trap's temperature and the rates a person may set: enough for any run, short of absurd.
constexpr double kHottest = 1000.0;
constexpr double kSlowestRate = 0.1;
constexpr double kFastestRate = 1000.0;
constexpr double kLongestTuneSeconds = 3600.0;
// Later than the poll period (990 ms) is a controller the panel need not serve; up to five
// seconds shows what it does then.
constexpr double kLatestAnswerMs = 5000.0;

// Bytes that cannot start a reply from address 1, sent ahead of each reply.
constexpr std::string_view kNoise("\x00\xFF\x55", 3);
// Replies split after their third byte, the rest following after a pause no reply would have.
constexpr std::size_t kSplitHead = 3;
constexpr Duration kSplitGap = milliseconds(50);

// Rounds to one decimal for display only: 99.96 reads "100.0", while the controller keeps the
// exact value.
std::string degrees(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

}  // namespace

// The ranges and the 50 ms are typed out here, not built from the constants above, so a changed
// bound or gap must be changed in this text too.
std::string ControllerConsole::help() {
    return "controller commands:\n"
           "  controller temperature <degrees>   the trap's temperature now, 0..1000\n"
           "  controller heat <degrees/s>        heating rate, 0.1..1000\n"
           "  controller cool <degrees/s>        cooling rate, 0.1..1000\n"
           "  controller stall on|off            the heater gets the trap no hotter than now\n"
           "  controller tune-time <seconds>     how long an auto-tune takes, 1..3600\n"
           "  controller silent on|off           hear nothing and answer nothing\n"
           "  controller late <ms>               answer each request this late, 0..5000\n"
           "  controller noise on|off            send noise ahead of every reply\n"
           "  controller exceptions on|off       refuse every request (exception 4)\n"
           "  controller address-wrong on|off    reply from address 2 instead of 1\n"
           "  controller crc-wrong on|off        reply with a CRC that does not match\n"
           "  controller split on|off            send replies in two pieces, 50 ms apart\n"
           "  controller unplug                  pull the controller's line out\n"
           "  controller plug                    plug it in again, at the same link\n"
           "  controller status                  show the controller's state";
}

// Temperature, set point, keypad, tuning and PID are asked of the controller at each call; the
// heater limit and faults come from this console's own members. A fault set on the controller by
// other code therefore does not show here.
std::string ControllerConsole::status() const {
    const Cal3300Sim::PidValues pid = controller_.pid();
    std::string faults;
    const std::pair<bool, const char*> flags[] = {
        {silent_, "silent"},         {noise_, "noise"},
        {exceptions_, "exceptions"}, {addressWrong_, "address-wrong"},
        {crcWrong_, "crc-wrong"},    {split_, "split"},
    };
    for (const auto& [on, name] : flags) {
        // The space goes in only ahead of the second and later names, so noise and split together
        // read "noise split".
        if (on) faults += (faults.empty() ? "" : " ") + std::string(name);
    }
    return "controller: temperature " + degrees(controller_.temperature()) + ", set point " +
           degrees(controller_.setPoint()) + ", keypad " +
           (controller_.keypadLocked() ? "locked" : "unlocked") + ", " +
           (controller_.tuning() ? "tuning" : "not tuning") + ", PID band " +
           std::to_string(pid.band) + " integral " + std::to_string(pid.integral) + " derivative " +
           std::to_string(pid.derivative) + " cycle " + std::to_string(pid.cycleTime) +
           ", heater " +
           (heaterLimit_ ? "stalled at " + degrees(*heaterLimit_) : std::string("free")) +
           ", faults " + (faults.empty() ? "none" : faults);
}

// The limit is worked out once, when the stall is switched on, and stays put when the set point
// changes later; a second "stall on" works it out afresh. With the trap at 20.0 and a set point of
// 95.0 it is 20.0; with the trap at 120.0 cooling towards 50.0 it is 50.0.
ConsoleReply ControllerConsole::setStall(bool on) {
    if (!on) {
        heaterLimit_.reset();
        // An infinite limit never holds the heater back, and the emptied heaterLimit_ makes
        // status() say "free".
        controller_.setHeaterLimit(std::numeric_limits<double>::infinity());
        return {"controller: stall off"};
    }
    // Short of where the trap is now and of where it is headed, so no set point above either is
    // ever reached.
    heaterLimit_ = std::min(controller_.temperature(), controller_.setPoint());
    controller_.setHeaterLimit(*heaterLimit_);
    return {"controller: stall on, the heater takes the trap to " + degrees(*heaterLimit_) +
            " degrees at most"};
}

ConsoleReply ControllerConsole::execute(std::string_view line) {
    // Both words are views into line, so they hold only for this call. The argument is all that
    // follows the command: "silent on now" gives "on now", which is neither on nor off and is
    // refused.
    const auto [command, argument] = firstWord(trimmed(line));
    if (command.empty()) return consoleFailure("controller needs a command (type help)");
    if (command == "status") return {status()};
    if (command == "unplug" || command == "plug") {
        // The plug is optional and defaults to an empty function; calling that would throw
        // std::bad_function_call, which the handler below does not catch.
        if (!plug_) return consoleFailure("this controller's line cannot be unplugged");
        try {
            return {plug_(command == "plug")};
        } catch (const std::runtime_error& error) {
            // The plug reports failure by throwing; here that becomes an ordinary refusal, so it
            // does not end the console's loop.
            return consoleFailure(error.what());
        }
    }

    struct Quantity {
        std::string_view name, meaning;
        double low, high;
        std::function<void(double)> set;
    };
    // A new numeric command needs only a row here and a line in help(). Both bounds are allowed
    // values, and a setter sees only numbers within them.
    const Quantity quantities[] = {
        {"temperature", "degrees", 0.0, kHottest,
         [this](double value) { controller_.setTemperature(value); }},
        {"heat", "degrees per second", kSlowestRate, kFastestRate,
         [this](double value) { controller_.setHeatingRate(value); }},
        {"cool", "degrees per second", kSlowestRate, kFastestRate,
         [this](double value) { controller_.setCoolingRate(value); }},
        {"late", "milliseconds", 0.0, kLatestAnswerMs,
         [this](double value) {
             // The typed number may have a fraction, so it becomes a floating-point duration first
             // and is then cast to the runtime's own Duration.
             controller_.setAnswerDelay(std::chrono::duration_cast<Duration>(
                 std::chrono::duration<double, std::milli>(value)));
         }},
        {"tune-time", "seconds", 1.0, kLongestTuneSeconds,
         [this](double value) {
             controller_.setTuneDuration(
                 std::chrono::duration_cast<Duration>(std::chrono::duration<double>(value)));
         }},
    };
    for (const Quantity& quantity : quantities) {
        if (command != quantity.name) continue;
        // A missing argument arrives as an empty word, which numberWithin() turns down, so "heat"
        // alone gets the same range message with got "".
        const std::optional<double> value = numberWithin(argument, quantity.low, quantity.high);
        if (!value) {
            char range[64];
            std::snprintf(range, sizeof range, "%g to %g", quantity.low, quantity.high);
            return consoleFailure("controller " + std::string(quantity.name) + " needs " +
                                  std::string(quantity.meaning) + " from " + range + ", got \"" +
                                  std::string(argument) + "\"");
        }
        quantity.set(*value);
        // Echoes the argument as typed, not the parsed number: "heat 2.50" is answered with 2.50.
        return {"controller: " + std::string(quantity.name) + " " + std::string(argument)};
    }

    struct Switch {
        std::string_view name;
        std::function<void(bool)> set;
    };
    // Each entry sets the controller and its flag together; a setter that left out the flag would
    // make status() report the wrong faults.
    const Switch switches[] = {
        {"silent",
         [this](bool on) {
             controller_.setSilent(on);
             silent_ = on;
         }},
        {"noise",
         [this](bool on) {
             // The view carries its length, so the zero byte at its start survives the copy; going
             // through a plain C string would give an empty one, meaning no noise.
             controller_.setNoise(on ? std::string(kNoise) : std::string());
             noise_ = on;
         }},
        {"exceptions",
         [this](bool on) {
             controller_.setExceptionReplies(on);
             exceptions_ = on;
         }},
        {"address-wrong",
         [this](bool on) {
             controller_.setWrongAddress(on);
             addressWrong_ = on;
         }},
        {"crc-wrong",
         [this](bool on) {
             controller_.setCorruptCrc(on);
             crcWrong_ = on;
         }},
        {"split",
         [this](bool on) {
             // A head of 0 is what turns splitting off; the gap is passed either way.
             controller_.setSplitReplies(on ? kSplitHead : 0, kSplitGap);
             split_ = on;
         }},
    };
    // Read before the command is known but judged only after a name matches, so a misspelt command
    // is reported as unknown rather than as lacking on or off.
    const std::optional<bool> on = choice(argument, "on", "off");
    // Kept out of the table because its answer names the limit it worked out, where the table's
    // answers only echo the argument.
    if (command == "stall") {
        return on ? setStall(*on) : consoleFailure("controller stall needs on or off");
    }
    for (const Switch& entry : switches) {
        if (command != entry.name) continue;
        if (!on)
            return consoleFailure("controller " + std::string(entry.name) + " needs on or off");
        entry.set(*on);
        return {"controller: " + std::string(entry.name) + " " + std::string(argument)};
    }
    return consoleFailure("unknown controller command \"" + std::string(command) +
                          "\" (type help)");
}

}  // namespace kyrno
