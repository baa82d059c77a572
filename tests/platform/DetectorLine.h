#pragma once

#include <gtest/gtest.h>

#include "DetectorSim.h"
#include "RecordingDialogs.h"
#include "SimPortHub.h"
#include "SimRuntime.h"
#include "SimSerialPort.h"

namespace kyrno {

// A port wired to the simulated detector on port 1, at the detector's line settings, not yet
// open. Members are destroyed port first, so the detector is never left attached to a dead port.
class DetectorLine : public ::testing::Test {
protected:
    static constexpr int kDetectorPort = 1;

    DetectorLine() {
        hub.connect(kDetectorPort, detector, "Detector");
        port.setLineSettings(DetectorSim::lineSettings());
        port.setPortNumber(kDetectorPort);
    }

    SimRuntime runtime;
    SimPortHub hub;
    RecordingDialogs dialogs{runtime};
    DetectorSim detector;
    SimSerialPort port{runtime, hub, dialogs};
};

}  // namespace kyrno
