#pragma once

#include "SimulatedBench.h"

namespace kyrno::days {

// The front panel of one day on the simulated bench, its folder on memory where the machine has
// it (the run record flushes every line to its disk, and a day writes thousands). It keeps count
// of the faults the instruments are in, so the checks know when a device could not have answered.
class DayRig : public testing::SimulatedBench {
public:
    // Controller faults that leave it unable to take a write.
    enum class ControllerFault { Silent, Exceptions, WrongAddress, CorruptCrc, Garbled };

    DayRig();

    void unplugDetector();
    void plugDetector();
    void unplugController();
    void plugController();
    void setControllerFault(ControllerFault fault, bool on);
    bool detectorPlugged() const { return detectorPlugged_; }
    bool controllerPlugged() const { return controllerPlugged_; }
    // The detector can hear the program and answer it.
    bool detectorAnswers() const { return detectorPlugged_ && !detectorSilent_ && dsrHigh_; }
    void setDetectorSilent(bool silent);
    void setDsr(bool high);
    // The controller can hear the program and take its writes.
    bool controllerAnswers() const { return controllerPlugged_ && faults_ == 0; }
    bool controllerFault(ControllerFault fault) const { return (faults_ & bit(fault)) != 0; }
    // Bytes of noise ahead of each of the controller's replies.
    void setControllerNoise(bool on);
    bool controllerNoisy() const { return noisy_; }

private:
    static unsigned bit(ControllerFault fault) { return 1u << static_cast<unsigned>(fault); }

    bool detectorPlugged_ = true;
    bool detectorSilent_ = false;
    bool dsrHigh_ = true;
    bool controllerPlugged_ = true;
    unsigned faults_ = 0;
    bool noisy_ = false;
};

}  // namespace kyrno::days
