#include "PanelHarness.h"

#include <QCoreApplication>
#include <QFile>

#include "SimSerialPort.h"

namespace kyrno::testing {

PanelHarness::PanelHarness() : configPath(folder.filePath("config.ini").toStdString()) {
    hub.connect(1, detector, "Detector");
    hub.connect(2, controller, "CAL 3300");
    runtime.dispatcher().setErrorReport(
        [this](const std::string& message) { dialogs.showDefaultError(message); });
    writeConfig("[Kyrno]\r\nComPort=1\r\n");
}

PanelHarness::~PanelHarness() = default;

void PanelHarness::writeConfig(const std::string& text) {
    QFile file(QString::fromStdString(configPath));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write(text.data(), static_cast<qint64>(text.size()));
    }
}

std::string PanelHarness::readConfig() const {
    QFile file(QString::fromStdString(configPath));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll().toStdString();
}

TMivraForm& PanelHarness::start() {
    form = std::make_unique<TMivraForm>(FormPlatform{
        .runtime = runtime,
        .dialogs = dialogs,
        .makeSerialPort = [this]() -> std::unique_ptr<SerialPort> {
            if (makePort) return makePort();
            return std::make_unique<SimSerialPort>(runtime, hub, dialogs);
        },
        .ports = hub,
        .configPath = configPath,
        .executablePath = QCoreApplication::applicationFilePath(),
        .wallClock =
            [this] {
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

double PanelHarness::seconds() const {
    return std::chrono::duration<double>(runtime.elapsed()).count();
}

std::vector<PanelHarness::SeenCommand> PanelHarness::commandsAt(int port,
                                                                double fromSeconds) const {
    std::vector<SeenCommand> commands;
    std::string line;
    for (const SimPortHub::WireEvent& write : hub.writesTo(port)) {
        for (const char c : write.bytes) {
            if (c != '\r') {
                line.push_back(c);
                continue;
            }
            const double at =
                std::chrono::duration<double>(write.sentAt.time_since_epoch()).count();
            if (at >= fromSeconds) commands.push_back({at, line});
            line.clear();
        }
    }
    return commands;
}

std::vector<std::string> PanelHarness::commandTexts(int port, double fromSeconds) const {
    std::vector<std::string> texts;
    for (const SeenCommand& command : commandsAt(port, fromSeconds)) texts.push_back(command.text);
    return texts;
}

void PanelHarness::exitProgram() {
    form->Exit1->trigger();
    runtime.dispatcher().run([this] { form->FormDestroy(); });
}

}  // namespace kyrno::testing
