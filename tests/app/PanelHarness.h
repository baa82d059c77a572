#pragma once

#include <QDateTime>
#include <QTemporaryDir>
#include <QTimeZone>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Cal3300Sim.h"
#include "DetectorSim.h"
#include "MivraForm.h"
#include "RecordingDialogs.h"
#include "SimPortHub.h"
#include "SimRuntime.h"

namespace kyrno::testing {

// The front panel on virtual time: the real window, a simulated detector on port 1 and a
// simulated heater controller on port 2, recording dialogs, and a config.ini in a temporary
// folder.
class PanelHarness {
public:
    struct SeenCommand {
        double at;  // virtual seconds when the program wrote the command to its line
        std::string text;
    };

    PanelHarness();
    ~PanelHarness();

    void writeConfig(const std::string& text);
    std::string readConfig() const;
    // Makes the window (its creation runs the start-up exchange) and shows it.
    TMivraForm& start();
    void run(Duration length) { runtime.waitFor(length); }
    double seconds() const;
    // Commands the detector on a port received, split into lines, from the given time on.
    std::vector<SeenCommand> commandsAt(int port = 1, double fromSeconds = 0) const;
    std::vector<std::string> commandTexts(int port = 1, double fromSeconds = 0) const;
    // Shut-down as the program does it: close the window, then the destroy handler.
    void exitProgram();

    SimRuntime runtime;
    RecordingDialogs dialogs{runtime};
    SimPortHub hub;
    DetectorSim detector;
    Cal3300Sim controller{runtime};
    QTemporaryDir folder;
    std::string configPath;
    // The wall clock as the program sees it: this moment when virtual time begins.
    QDateTime startedAt{QDate(2031, 3, 4), QTime(9, 0), QTimeZone(3600)};
    // Makes the program's serial ports, when a test needs ports of its own; simulated ones else.
    std::function<std::unique_ptr<SerialPort>()> makePort;
    // The addresses the program opened in the browser.
    std::vector<std::string> openedAddresses;
    std::unique_ptr<TMivraForm> form;
};

}  // namespace kyrno::testing
