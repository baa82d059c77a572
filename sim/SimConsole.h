#pragma once

#include <string>
#include <string_view>

#include "DetectorSim.h"

namespace kyrno {

// The operator's commands of kyrno-sim, one line each: they change what the simulated
// instruments report while a client talks to them.
class SimConsole {
public:
    struct Reply {
        std::string text;
        bool error = false;
        bool quit = false;
    };

    explicit SimConsole(DetectorSim& detector) : detector_(detector) {}

    Reply execute(std::string_view line);
    static std::string help();

private:
    std::string status() const;

    DetectorSim& detector_;
    // The detector does not report its silence; the console is the one that sets it.
    bool silent_ = false;
};

}  // namespace kyrno
