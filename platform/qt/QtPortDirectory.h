#pragma once

#include <string>
#include <vector>

#include "PortDirectory.h"
#include "PortMap.h"

namespace kyrno {

// The machine's serial devices under the program's port numbers (see PortMap): what is present
// for the operator to choose, which number a chosen device gets, and which device to open.
class QtPortDirectory : public PortDirectory {
public:
    explicit QtPortDirectory(IniFile& settings) : settings_(settings), map_(settings) {}

    // Devices the system reports plus mapped devices that exist (a pseudo-terminal, say).
    std::vector<PortChoice> presentPorts() override;
    // The device of n exists and opens, or exists but another program holds it or this user
    // may not open it.
    bool isPresent(int number) override;
    int numberFor(const PortChoice& choice) override;
    // Tries the device: its open error now, if any.
    std::string openProblem(const PortChoice& choice) override;

    std::string devicePath(int number) const { return map_.devicePath(number); }

private:
    const IniFile& settings_;
    PortMap map_;
};

}  // namespace kyrno
