#pragma once

#include <QDateTime>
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
    // The settings file: config.ini beside the executable, in the user's configuration folder,
    // or named on the command line. The run records go beside it.
    std::string configPath;
    // The executable whose version the About box shows.
    QString executablePath;
    // The local date and time with its offset from UTC: the copyright year, the run record.
    std::function<QDateTime()> wallClock;
    // Opens an address in the user's browser; false when none could be started.
    std::function<bool(const QUrl&)> openUrl;
};

}  // namespace kyrno
