/*
 * Puts the window under test on virtual time and simulated serial lines. The constructor plugs the
 * two instruments into the hub; a test may then write config.ini, and start() hands the window the
 * bench's own runtime, dialogs, hub and clock. The window's callbacks hold a pointer to the bench,
 * so the bench must stay in place while the window lives.
 */
#include "SimulatedBench.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include "SimSerialPort.h"

namespace kyrno::testing {

SimulatedBench::SimulatedBench() : SimulatedBench(QDir::tempPath() + "/kyrno-bench-XXXXXX") {}

// The folder is declared before configPath, so it exists when configPath is built from it.
SimulatedBench::SimulatedBench(const QString& folderTemplate)
    : folder(folderTemplate), configPath(folder.filePath("config.ini").toStdString()) {
    hub.connect(1, detector, "Detector");
    hub.connect(2, controller, "CAL 3300");
}

SimulatedBench::~SimulatedBench() = default;

QString SimulatedBench::memoryFolder() {
    const QFileInfo shared("/dev/shm");
    const QString base =
        shared.isDir() && shared.isWritable() ? shared.filePath() : QDir::tempPath();
    return base + "/kyrno-bench-XXXXXX";
}

void SimulatedBench::writeConfig(const std::string& text) {
    QFile file(QString::fromStdString(configPath));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write(text.data(), static_cast<qint64>(text.size()));
    }
}

std::string SimulatedBench::readConfig() const {
    QFile file(QString::fromStdString(configPath));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll().toStdString();
}

std::string SimulatedBench::runRecordFolder() const {
    return folder.filePath("run-records").toStdString();
}

std::unique_ptr<SerialPort> SimulatedBench::makeSimulatedPort() {
    return std::make_unique<SimSerialPort>(runtime, hub, dialogs);
}

TMivraForm& SimulatedBench::start() {
    form = std::make_unique<TMivraForm>(FormPlatform{
        .runtime = runtime,
        .dialogs = dialogs,
        .makeSerialPort = [this]() -> std::unique_ptr<SerialPort> {
            // Looked up at each call, so makePort may be set after start() and counts from the
            // next port made.
            if (makePort) return makePort();
            return makeSimulatedPort();
        },
        .ports = hub,
        .configPath = configPath,
        .executablePath = QCoreApplication::applicationFilePath(),
        .wallClock =
            [this] {
                // Moves only with virtual time: after 1500 ms of it the window reads 09:00:01.500.
                return startedAt.addMSecs(
                    std::chrono::duration_cast<milliseconds>(runtime.elapsed()).count());
            },
        .openUrl =
            [this](const QUrl& address) {
                openedAddresses.push_back(address.toString().toStdString());
                return true;
            },
    });
    form->show();
    return *form;
}

}  // namespace kyrno::testing
