#pragma once

#include <functional>
#include <memory>
#include <string>

#include "Dialogs.h"
#include "Runtime.h"
#include "SerialPort.h"

namespace kyrno {

// The outside things the main window works with: real ones in the program, simulated in tests.
struct FormPlatform {
    Runtime& runtime;
    Dialogs& dialogs;
    std::function<std::unique_ptr<SerialPort>()> makeSerialPort;
    // config.ini beside the executable.
    std::string configPath;
};

}  // namespace kyrno
