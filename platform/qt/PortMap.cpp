/*
 * Translates between port numbers and device paths, with mappings from the settings taking
 * precedence over the platform's default numbering. Both lookups and assign start from mapped(),
 * which reads the section afresh, so no copy here can go stale. Since assign does not check
 * whether the device already has a number, numberOf has to be asked first.
 */
#include "PortMap.h"

#include <QFileInfo>
#include <QString>
#include <cctype>
#include <charconv>
#include <stdexcept>

#include "SerialPlatform.h"

namespace kyrno {

namespace {

const char* const kSection = "Ports";

// The number of a "COM<n>" key, or 0.
int numberOfKey(const std::string& key) {
    if (key.size() < 4) return 0;
    for (std::size_t i = 0; i < 3; ++i) {
        if (std::toupper(static_cast<unsigned char>(key[i])) != "COM"[i]) return 0;
    }
    int number = 0;
    const auto [end, error] = std::from_chars(key.data() + 3, key.data() + key.size(), number);
    // The digits must reach the end of the key: "COM5x" gives 0, while "COM05" gives 5 and so
    // names the same port as "COM5".
    if (error != std::errc() || end != key.data() + key.size()) return 0;
    return number >= 1 && number <= PortMap::kMaxPortNumber ? number : 0;
}

// Two names of one device: the same text, or links that lead to the same file.
bool sameDevice(const std::string& a, const std::string& b) {
    if (a == b) return true;
    const QString first = QFileInfo(QString::fromStdString(a)).canonicalFilePath();
    // The canonical path is empty for a device that is absent, so two absent devices match only by
    // equal text.
    return !first.isEmpty() && first == QFileInfo(QString::fromStdString(b)).canonicalFilePath();
}

}  // namespace

std::map<int, std::string> PortMap::mapped() const {
    std::map<int, std::string> numbers;
    for (const auto& [key, value] : settings_.readSection(kSection)) {
        const int number = numberOfKey(key);
        if (number != 0 && !value.empty()) numbers.emplace(number, value);
    }
    return numbers;
}

std::string PortMap::devicePath(int number) const {
    if (number < 1) return {};
    const auto numbers = mapped();
    const auto found = numbers.find(number);
    return found != numbers.end() ? found->second : defaultSerialDevicePath(number);
}

int PortMap::numberOf(const std::string& devicePath) const {
    const auto numbers = mapped();
    for (const auto& [number, path] : numbers) {
        if (sameDevice(path, devicePath)) return number;
    }
    const int fallback = defaultSerialPortNumber(devicePath);
    // If number 3 is mapped to another device, the device whose default is 3 gets 0, because
    // devicePath(3) would lead to the other one.
    return fallback != 0 && numbers.count(fallback) == 0 ? fallback : 0;
}

int PortMap::assign(const std::string& devicePath, const std::set<int>& taken) {
    const auto numbers = mapped();
    for (int number = 1; number <= kMaxPortNumber; ++number) {
        // With 1 mapped and 2 taken, the device gets 3.
        if (numbers.count(number) != 0 || taken.count(number) != 0) continue;
        settings_.write(kSection, "COM" + std::to_string(number), devicePath);
        return number;
    }
    throw std::runtime_error("No free port number is left for " + devicePath);
}

}  // namespace kyrno
