#pragma once

#include <map>
#include <set>
#include <string>

#include "IniFile.h"

namespace kyrno {

// Port numbers and the devices behind them: config.ini's optional section "Ports" maps a number
// to a device ("COM5=/dev/serial/by-id/usb-..."); an unmapped number stands for its default
// device. The file is read on every question, so an edit by hand counts at once.
class PortMap {
public:
    static constexpr int kMaxPortNumber = 255;

    explicit PortMap(IniFile& settings) : settings_(settings) {}

    // The mapped numbers and their devices. Keys are "COM<n>" in any letter case; a key that
    // names no number from 1 to kMaxPortNumber is ignored, and of two keys for one number the
    // first counts.
    std::map<int, std::string> mapped() const;
    // The device of port n; empty for numbers below 1.
    std::string devicePath(int number) const;
    // The number that already stands for this device, or 0: the mapped number of the same
    // device (however it is named), else its default number unless that is mapped elsewhere.
    int numberOf(const std::string& devicePath) const;
    // Gives the device the lowest number that is neither mapped nor in `taken`, and records the
    // mapping in config.ini at once. Throws when no number is left.
    int assign(const std::string& devicePath, const std::set<int>& taken);

private:
    IniFile& settings_;
};

}  // namespace kyrno
