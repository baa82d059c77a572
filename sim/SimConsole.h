#pragma once

#include <functional>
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

    // Pulls the detector's line out (false) or plugs it in again (true); says what happened,
    // or throws std::runtime_error when it cannot be done.
    using PlugControl = std::function<std::string(bool plugged)>;

    explicit SimConsole(DetectorSim& detector, PlugControl plug = {})
        : detector_(detector), plug_(std::move(plug)) {}

    Reply execute(std::string_view line);
    static std::string help();

private:
    std::string status() const;

    DetectorSim& detector_;
    PlugControl plug_;
    // The detector does not report its silence; the console is the one that sets it.
    bool silent_ = false;
};

}  // namespace kyrno
