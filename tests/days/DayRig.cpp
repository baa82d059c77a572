/*
 * Passes each plug, fault and line change on to the simulated instruments and records it, so that
 * the header's queries can tell whether a device could have answered. A change made directly on an
 * instrument would leave that record wrong.
 */
#include "DayRig.h"

namespace kyrno::days {

DayRig::DayRig() : SimulatedBench(memoryFolder()) {}

void DayRig::unplugDetector() {
    // A repeated call does nothing, so the hub sees each change once.
    if (!detectorPlugged_) return;
    detectorPlugged_ = false;
    hub.unplug(1);
}

void DayRig::plugDetector() {
    if (detectorPlugged_) return;
    detectorPlugged_ = true;
    hub.connect(1, detector, "Detector");
}

void DayRig::unplugController() {
    if (!controllerPlugged_) return;
    controllerPlugged_ = false;
    hub.unplug(2);
}

void DayRig::plugController() {
    if (controllerPlugged_) return;
    controllerPlugged_ = true;
    hub.connect(2, controller, "CAL 3300");
}

void DayRig::setControllerFault(ControllerFault fault, bool on) {
    // Faults add up: Silent and CorruptCrc give 1 + 8 = 9, and ending Silent leaves 8, so the
    // controller still counts as unable to answer.
    faults_ = on ? faults_ | bit(fault) : faults_ & ~bit(fault);
    switch (fault) {
        case ControllerFault::Silent:
            controller.setSilent(on);
            break;
        case ControllerFault::Exceptions:
            controller.setExceptionReplies(on);
            break;
        case ControllerFault::WrongAddress:
            controller.setWrongAddress(on);
            break;
        case ControllerFault::CorruptCrc:
            controller.setCorruptCrc(on);
            break;
        case ControllerFault::Garbled:
            controller.setGarbled(on);
            break;
    }
}

void DayRig::setControllerNoise(bool on) {
    noisy_ = on;
    // The length is given because the first byte is zero and would end the string at once.
    controller.setNoise(on ? std::string("\x00\xff\x55", 3) : std::string());
}

void DayRig::setDetectorSilent(bool silent) {
    detectorSilent_ = silent;
    detector.setSilent(silent);
}

void DayRig::setDsr(bool high) {
    dsrHigh_ = high;
    detector.setDsr(high);
}

}  // namespace kyrno::days
