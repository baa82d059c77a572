#include "QtPortDirectory.h"

#include <QFileInfo>
#include <QSerialPort>
#include <QSerialPortInfo>
#include <algorithm>
#include <optional>
#include <set>
#include <tuple>

#include "QtSerialPort.h"
#include "SerialPlatform.h"

namespace kyrno {

namespace {

// More devices than any machine carries; the list offered to the operator stops there.
constexpr std::size_t kMaxChoices = 256;

struct Device {
    std::string path;
    std::string description;
};

QString canonical(const std::string& path) {
    const QString resolved = QFileInfo(QString::fromStdString(path)).canonicalFilePath();
    return resolved.isEmpty() ? QString::fromStdString(path) : resolved;
}

std::vector<Device> systemDevices() {
    std::vector<Device> devices;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        if (devices.size() >= kMaxChoices) break;
        QString description = info.description();
        if (description.isEmpty()) description = info.manufacturer();
        if (description.isEmpty()) description = QStringLiteral("Serial port");
        devices.push_back({info.systemLocation().toStdString(), description.toStdString()});
    }
    return devices;
}

// Opens the device and lets go of it at once: the error that opening it gives now, if any.
std::optional<SerialPortError> probeOpen(const std::string& path) {
    QSerialPort probe(QString::fromStdString(path));
    if (probe.open(QIODevice::ReadWrite)) {
        probe.close();
        return std::nullopt;
    }
    return serialOpenError(probe, path);
}

}  // namespace

std::vector<PortChoice> QtPortDirectory::presentPorts() {
    std::vector<Device> devices = systemDevices();
    std::set<QString> known;
    for (const Device& device : devices) known.insert(canonical(device.path));
    for (const auto& [number, path] : map_.mapped()) {
        if (devices.size() >= kMaxChoices) break;
        if (!QFileInfo::exists(QString::fromStdString(path))) continue;
        if (!known.insert(canonical(path)).second) continue;
        devices.push_back({path, "Device mapped in " + settings_.path()});
    }

    std::vector<PortChoice> choices;
    for (const Device& device : devices) {
        PortChoice choice;
        // The stable name is the one worth recording: it survives re-plugging the adapter.
        const std::string stable = stableSerialDeviceName(device.path);
        choice.device = stable.empty() ? device.path : stable;
        choice.description = device.description;
        if (!stable.empty()) choice.description += " (" + device.path + ")";
        choice.number = map_.numberOf(choice.device);
        choice.note = serialAccessProblem(device.path);
        choice.accessible = choice.note.empty();
        if (choice.accessible) {
            const std::optional<SerialPortError> problem = probeOpen(device.path);
            choice.inUse = problem && problem->kind() == SerialPortError::Kind::InUse;
            if (choice.inUse) choice.note = "in use by another program";
        }
        choices.push_back(std::move(choice));
    }
    // Numbered devices first, by number; then the others by name.
    std::sort(choices.begin(), choices.end(), [](const PortChoice& a, const PortChoice& b) {
        return std::make_tuple(a.number == 0, a.number, a.device) <
               std::make_tuple(b.number == 0, b.number, b.device);
    });
    return choices;
}

bool QtPortDirectory::isPresent(int number) {
    const std::string path = map_.devicePath(number);
    // A device that is not there is not opened to find it out: opening takes a lock file first,
    // and the program looks for fifty ports as it starts.
    if (path.empty() || !QFileInfo::exists(QString::fromStdString(path))) return false;
    const std::optional<SerialPortError> problem = probeOpen(path);
    // Held by another program (or by this one), or not ours to open: it is there all the same.
    return !problem || problem->kind() == SerialPortError::Kind::InUse ||
           !serialAccessProblem(path).empty();
}

std::string QtPortDirectory::openProblem(const PortChoice& choice) {
    const std::optional<SerialPortError> problem = probeOpen(choice.device);
    return problem ? problem->what() : std::string();
}

int QtPortDirectory::numberFor(const PortChoice& choice) {
    const int existing = map_.numberOf(choice.device);
    if (existing != 0) return existing;
    // A present /dev/ttyS device keeps its default number, so no other device may take it.
    std::set<int> taken;
    for (const Device& device : systemDevices()) {
        const int number = defaultSerialPortNumber(device.path);
        if (number != 0) taken.insert(number);
    }
    return map_.assign(choice.device, taken);
}

}  // namespace kyrno
