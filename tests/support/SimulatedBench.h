#pragma once

#include <QDateTime>
#include <QString>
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

// The simulated bench: virtual time, recording dialogs, the simulated detector on port 1 and the
// simulated heater controller on port 2, a config.ini in a folder of its own, and the real window
// made on them. The scenario tests, the random days and the benchmarks all stand on it.
class SimulatedBench {
public:
    SimulatedBench();
    // The folder from a QTemporaryDir template (for example on memory, for a day's thousands of
    // flushed record lines).
    explicit SimulatedBench(const QString& folderTemplate);
    ~SimulatedBench();

    // A folder template on memory where the machine has it, else in the temporary folder.
    static QString memoryFolder();

    void writeConfig(const std::string& text);
    std::string readConfig() const;
    std::string runRecordFolder() const;
    // A port on the bench's simulated lines, as the program gets one.
    std::unique_ptr<SerialPort> makeSimulatedPort();
    // Makes the window (its creation runs the start-up exchange) and shows it.
    TMivraForm& start();
    Duration elapsed() const { return runtime.elapsed(); }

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
