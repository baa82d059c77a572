#pragma once

#include <string>
#include <vector>

#include "SimulatedBench.h"

namespace kyrno::testing {

// The front panel on the simulated bench for the scenario tests: errors go to the error box, as
// the program's own entry sets them, config.ini starts with the detector on port 1, and the
// commands each line heard can be read back with their virtual times.
class PanelHarness : public SimulatedBench {
public:
    struct SeenCommand {
        double at;  // virtual seconds when the program wrote the command to its line
        std::string text;
    };

    PanelHarness();

    void run(Duration length) { runtime.waitFor(length); }
    double seconds() const;
    // Commands the detector on a port received, split into lines, from the given time on.
    std::vector<SeenCommand> commandsAt(int port = 1, double fromSeconds = 0) const;
    std::vector<std::string> commandTexts(int port = 1, double fromSeconds = 0) const;
    // Shut-down as the program does it: close the window, then the destroy handler.
    void exitProgram();
};

}  // namespace kyrno::testing
