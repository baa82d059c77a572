#pragma once

#include <gtest/gtest.h>

#include <QColor>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Cal3300.h"
#include "Cal3300Sim.h"
#include "RecordingDialogs.h"
#include "SimPortHub.h"
#include "SimRuntime.h"
#include "SimSerialPort.h"

namespace kyrno::testing {

// The component with its inner state in view, for the checks that need it.
class ProbedCal3300 : public TCal3300 {
public:
    using TCal3300::ComList;
    using TCal3300::relpyErrCounter;
    using TCal3300::retryCounter;
    using TCal3300::TCal3300;
    using TCal3300::tempByte;
};

// The controller component on virtual time, its line wired to a simulated CAL 3300 on port 2.
// It records the component's events, display texts and gauge steps with their virtual times,
// and reads the frames the controller heard back from the line's log. Members are destroyed
// component first, so the controller is never left attached to a dead port.
class ControllerBench : public ::testing::Test {
protected:
    static constexpr int kPort = 2;

    struct Seen {
        std::string what;
        Duration at;
        // What the display showed then.
        std::string display;
    };
    // A frame the controller heard: "R28" for a read of register 28, "127=4500" for a write,
    // "C42" for a coil switched on.
    struct Frame {
        std::string text;
        Duration at;
    };

    ControllerBench();
    ~ControllerBench() override;

    // Runs virtual time in steps until the condition holds or the limit has passed; true when
    // it holds.
    bool runUntil(const std::function<bool()>& condition, Duration limit);
    bool runUntilEvent(const std::string& name, Duration limit);
    // Opens the link and reads the temperature once, as a host does before its first command.
    void openAndRead();
    // Initialse, then runs until OnReady.
    void initialiseToReady();

    std::vector<std::string> eventNames() const;
    const Seen* firstEvent(const std::string& name) const;
    int count(const std::string& name) const;
    std::vector<Frame> framesSince(Duration from) const;
    std::vector<std::string> frameTextsSince(Duration from) const;
    std::string displayText() const;
    QColor litColor() const;
    bool selectEnabled() const;
    std::vector<int> gaugeStepsSince(Duration from) const;
    std::vector<std::string> textsSince(Duration from) const;

    SimRuntime runtime;
    SimPortHub hub;
    RecordingDialogs dialogs{runtime};
    Cal3300Sim controller{runtime};
    std::unique_ptr<ProbedCal3300> cal;
    std::vector<Seen> events;
    std::vector<Seen> gaugeSteps;
    std::vector<Seen> texts;
    std::vector<std::string> errorReports;
};

}  // namespace kyrno::testing
