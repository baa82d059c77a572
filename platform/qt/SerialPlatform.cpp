/*
 * Maps port numbers to serial device paths and back, and asks the operating system about a device.
 * The path functions work on names alone, while the pseudo-terminal and RS-485 functions act on
 * the descriptor of a port that is already open. Preprocessor branches choose one body per system,
 * and where a system has no counterpart the body returns an empty string or false.
 */
#include "SerialPlatform.h"

#include <QDir>
#include <QFileInfo>
#include <QSerialPort>
#include <charconv>
#include <optional>

#ifndef Q_OS_WIN
#include <errno.h>
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <linux/major.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#endif

namespace kyrno {

namespace {

// The plain decimal number (no sign, no leading zero) that follows `prefix` to the end of `text`.
std::optional<int> numberAfter(const std::string& text, const std::string& prefix) {
    if (text.size() <= prefix.size() || text.compare(0, prefix.size(), prefix) != 0) return {};
    const char* first = text.data() + prefix.size();
    const char* last = text.data() + text.size();
    // Keeps one spelling per number: "/dev/ttyS0" passes, "/dev/ttyS01" does not.
    if (*first == '0' && last - first > 1) return {};
    int value = 0;
    const auto [end, error] = std::from_chars(first, last, value);
    // Trailing characters ("4x") or a value too large for int make the whole text no match.
    if (error != std::errc() || end != last) return {};
    return value;
}

}  // namespace

#ifdef Q_OS_WIN

std::string defaultSerialDevicePath(int number) {
    return number < 1 ? std::string() : "\\\\.\\COM" + std::to_string(number);
}

int defaultSerialPortNumber(const std::string& devicePath) {
    const auto number = numberAfter(devicePath, "\\\\.\\COM");
    return number.value_or(0);
}

std::string stableSerialDeviceName(const std::string&) {
    return {};
}

std::string serialAccessProblem(const std::string&) {
    return {};
}

#else

std::string defaultSerialDevicePath(int number) {
    return number < 1 ? std::string() : "/dev/ttyS" + std::to_string(number - 1);
}

// ttyS0 is port 1, so index 0 is a valid match and the optional itself is tested, not its value.
int defaultSerialPortNumber(const std::string& devicePath) {
    const auto index = numberAfter(devicePath, "/dev/ttyS");
    return index ? *index + 1 : 0;
}

std::string stableSerialDeviceName(const std::string& devicePath) {
    const QString target = QFileInfo(QString::fromStdString(devicePath)).canonicalFilePath();
    if (target.isEmpty()) return {};
    const QDir byId(QStringLiteral("/dev/serial/by-id"));
    // A machine has a handful of adapters; the bound only guards against a strange directory.
    constexpr int kMaxEntries = 256;
    int seen = 0;
    // Sorted by name, so a device with several links gets the same one each time. System is needed
    // for links that lead to device files.
    for (const QFileInfo& link : byId.entryInfoList(QDir::System | QDir::Files, QDir::Name)) {
        if (++seen > kMaxEntries) break;
        if (link.canonicalFilePath() == target) return link.absoluteFilePath().toStdString();
    }
    return {};
}

std::string serialAccessProblem(const std::string& devicePath) {
    // Only EACCES counts: a missing device also gives empty, so empty alone does not prove the
    // device can be opened.
    if (::access(devicePath.c_str(), R_OK | W_OK) == 0 || errno != EACCES) return {};
    return "you may not open this device: add your user to the dialout group "
           "(sudo adduser $USER dialout) and log in again";
}

#endif

#ifdef Q_OS_LINUX

bool isPseudoTerminal(QSerialPort& port) {
    struct stat status {};
    if (::fstat(port.handle(), &status) != 0 || !S_ISCHR(status.st_mode)) return false;
    // Unix98 slaves span a range of majors, 136 to 143; /dev/pts/0 has 136.
    const unsigned int deviceMajor = major(status.st_rdev);
    return deviceMajor == PTY_SLAVE_MAJOR ||
           (deviceMajor >= UNIX98_PTY_SLAVE_MAJOR &&
            deviceMajor < UNIX98_PTY_SLAVE_MAJOR + UNIX98_PTY_MAJOR_COUNT);
}

bool setSerialRs485(QSerialPort& port, bool on) {
    serial_rs485 settings{};
    // The driver raises RTS to enable the transmitter while sending and drops it afterwards.
    if (on) settings.flags = SER_RS485_ENABLED | SER_RS485_RTS_ON_SEND;
    // Switching off sends all flags clear. On failure errno holds the reason, which switchRs485On
    // reads next.
    return ::ioctl(port.handle(), TIOCSRS485, &settings) == 0;
}

#else

bool isPseudoTerminal(QSerialPort&) {
    return false;
}

bool setSerialRs485(QSerialPort&, bool) {
    return false;
}

#endif

}  // namespace kyrno
