#pragma once

#include <QDateTime>
#include <QTemporaryDir>
#include <QTimeZone>
#include <memory>
#include <string>

#include "Cal3300Sim.h"
#include "DetectorSim.h"
#include "MivraForm.h"
#include "RecordingDialogs.h"
#include "SimPortHub.h"
#include "SimRuntime.h"

namespace kyrno::days {

// The front panel of one day on virtual time: the real window and controller component, the
// detector on port 1 and the heater controller on port 2, recording dialogs, and config.ini in a
// folder of its own. It keeps count of the faults the instruments are in, so the checks know
// when a device could not have answered.
class DayRig {
public:
    // Controller faults that leave it unable to take a write.
    enum class ControllerFault { Silent, Exceptions, WrongAddress, CorruptCrc, Garbled };

    DayRig();
    ~DayRig();

    void writeConfig(const std::string& text);
    std::string readConfig() const;
    std::string runRecordFolder() const;
    // Makes the window (its creation runs the start-up exchange) and shows it.
    void start();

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

    Duration elapsed() const { return runtime.elapsed(); }

    SimRuntime runtime;
    RecordingDialogs dialogs{runtime};
    SimPortHub hub;
    DetectorSim detector;
    Cal3300Sim controller{runtime};
    // On memory where the machine has it: the run record flushes every line to its disk, and a
    // day writes thousands.
    QTemporaryDir folder{memoryFolder()};
    std::string configPath;
    // The wall clock as the program sees it when virtual time begins.
    QDateTime startedAt{QDate(2031, 3, 4), QTime(9, 0), QTimeZone(3600)};
    std::unique_ptr<TMivraForm> form;

private:
    static QString memoryFolder();
    static unsigned bit(ControllerFault fault) { return 1u << static_cast<unsigned>(fault); }

    bool detectorPlugged_ = true;
    bool detectorSilent_ = false;
    bool dsrHigh_ = true;
    bool controllerPlugged_ = true;
    unsigned faults_ = 0;
    bool noisy_ = false;
};

}  // namespace kyrno::days
