#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "Cal3300Sim.h"
#include "ConsoleWords.h"

namespace kyrno {

// kyrno-sim's commands for the simulated CAL 3300, the words after "controller": the trap's
// temperature, how fast it heats and cools, a heater that stalls, the controller's faults, and
// its line.
class ControllerConsole {
public:
    explicit ControllerConsole(Cal3300Sim& controller, LinePlug plug = {})
        : controller_(controller), plug_(std::move(plug)) {}

    // One command, without the word "controller".
    ConsoleReply execute(std::string_view command);
    std::string status() const;
    static std::string help();

private:
    ConsoleReply setStall(bool on);

    Cal3300Sim& controller_;
    LinePlug plug_;
    // The controller does not report its faults; the console is the one that sets them.
    std::optional<double> heaterLimit_;
    bool silent_ = false;
    bool noise_ = false;
    bool exceptions_ = false;
    bool addressWrong_ = false;
    bool crcWrong_ = false;
    bool split_ = false;
};

}  // namespace kyrno
