#pragma once

#include <QDate>
#include <QUrl>
#include <functional>
#include <memory>
#include <string>

#include "Dialogs.h"
#include "PortDirectory.h"
#include "Runtime.h"
#include "SerialPort.h"

namespace kyrno {

// The outside things the main window works with: real ones in the program, simulated in tests.
struct FormPlatform {
    Runtime& runtime;
    Dialogs& dialogs;
    // Makes a serial port: the detector's, and the heater controller's.
    std::function<std::unique_ptr<SerialPort>()> makeSerialPort;
    // The machine's port numbers, for the controller's port discovery.
    PortDirectory& ports;
    // config.ini beside the executable.
    std::string configPath;
    // For the About box: the executable whose version it shows, today's date, and the user's
    // browser (false when none could be started).
    QString executablePath;
    std::function<QDate()> today;
    std::function<bool(const QUrl&)> openUrl;
};

}  // namespace kyrno
