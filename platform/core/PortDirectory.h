#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kyrno {

// A serial device the operator may choose.
struct PortChoice {
    int number = 0;           // the port number it already has; 0 when it has none yet
    std::string device;       // path of the device (or the simulated line's name)
    std::string description;  // what the system says the device is
    bool accessible = true;   // whether this user may open it
    std::string note;         // why it may not be opened, in words for the operator
    bool inUse = false;       // another program holds it now (it may let go: it stays choosable)
};

// What the system speaks of as port numbers (0 = none) and which devices stand behind them.
class PortDirectory {
public:
    virtual ~PortDirectory() = default;

    // The devices present now, in the order to offer them.
    virtual std::vector<PortChoice> presentPorts() = 0;
    // Whether port n exists (it may be held by another program).
    virtual bool isPresent(int number) = 0;
    // The number for a chosen device; gives an unnumbered one the lowest free number.
    virtual int numberFor(const PortChoice& choice) = 0;
    // Why the device cannot be opened now (in use, not allowed, gone), in words for the
    // operator; empty when it can.
    virtual std::string openProblem(const PortChoice& choice) = 0;
};

}  // namespace kyrno
