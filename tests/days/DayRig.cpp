#include "DayRig.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include "SimSerialPort.h"

namespace kyrno::days {

QString DayRig::memoryFolder() {
    const QFileInfo shared("/dev/shm");
    const QString base =
        shared.isDir() && shared.isWritable() ? shared.filePath() : QDir::tempPath();
    return base + "/kyrno-day-XXXXXX";
}

DayRig::DayRig() : configPath(folder.filePath("config.ini").toStdString()) {
    hub.connect(1, detector, "Detector");
    hub.connect(2, controller, "CAL 3300");
}

DayRig::~DayRig() = default;

void DayRig::writeConfig(const std::string& text) {
    QFile file(QString::fromStdString(configPath));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write(text.data(), static_cast<qint64>(text.size()));
    }
}

std::string DayRig::readConfig() const {
    QFile file(QString::fromStdString(configPath));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll().toStdString();
}

std::string DayRig::runRecordFolder() const {
    return folder.filePath("run-records").toStdString();
}

void DayRig::start() {
    form = std::make_unique<TMivraForm>(FormPlatform{
        .runtime = runtime,
        .dialogs = dialogs,
        .makeSerialPort = [this] { return std::make_unique<SimSerialPort>(runtime, hub, dialogs); },
        .ports = hub,
        .configPath = configPath,
        .executablePath = QCoreApplication::applicationFilePath(),
        .wallClock =
            [this] {
                return startedAt.addMSecs(
                    std::chrono::duration_cast<milliseconds>(runtime.elapsed()).count());
            },
        .openUrl = [](const QUrl&) { return true; },
    });
    form->show();
}

void DayRig::unplugDetector() {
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
