#pragma once

#include <string>
#include <string_view>

#include "ConsoleWords.h"
#include "ControllerConsole.h"
#include "DetectorSim.h"

namespace kyrno {

// The operator's commands of kyrno-sim, one line each: they change what the simulated
// instruments report while a client talks to them.
class SimConsole {
public:
    using Reply = ConsoleReply;

    // Lines that start with the word "controller" go to the controller's console.
    SimConsole(DetectorSim& detector, ControllerConsole& controller, LinePlug plugDetector = {},
               LineSplit splitDetector = {})
        : detector_(detector),
          controller_(controller),
          plug_(std::move(plugDetector)),
          split_(std::move(splitDetector)) {}

    Reply execute(std::string_view line);
    static std::string help();

private:
    std::string detectorStatus() const;

    DetectorSim& detector_;
    ControllerConsole& controller_;
    LinePlug plug_;
    LineSplit split_;
    // The detector does not report its silence; the console is the one that sets it.
    bool silent_ = false;
};

}  // namespace kyrno
