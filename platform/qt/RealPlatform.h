#pragma once

#include <functional>
#include <memory>
#include <string>
#include <type_traits>

#include "IniFile.h"
#include "QtDialogs.h"
#include "QtPortDirectory.h"
#include "QtRuntime.h"
#include "QtSerialPort.h"

namespace kyrno {

// The real side of the platform, put together in one place for the program and for the tests
// that run the system on real serial ports: Qt's event loop, the boxes, the machine's serial
// devices numbered by the settings file's "Ports" section, and serial ports made on them. An
// error that leaves a handler is shown as the default error box.
//
// The boxes are the real ones in the program; tests give boxes that record and close themselves,
// made on this runtime when they take one.
template <typename DialogsType = QtDialogs>
class RealPlatform {
public:
    explicit RealPlatform(std::string settingsPath)
        : settingsPath_(std::move(settingsPath)),
          portSettings_(settingsPath_),
          ports_(portSettings_) {
        runtime.dispatcher().setErrorReport(
            [this](const std::string& message) { dialogs.showDefaultError(message); });
    }
    RealPlatform(const RealPlatform&) = delete;
    RealPlatform& operator=(const RealPlatform&) = delete;

    // Makes a serial port on the machine's devices; it asks through these boxes for a port that
    // fails to open.
    std::function<std::unique_ptr<SerialPort>()> serialPorts() {
        return [this] { return std::make_unique<QtSerialPort>(runtime, ports_, dialogs); };
    }
    PortDirectory& ports() { return ports_; }
    const std::string& settingsPath() const { return settingsPath_; }

    QtRuntime runtime;
    DialogsType dialogs = makeDialogs(runtime);

private:
    static DialogsType makeDialogs(Runtime& runtime) {
        if constexpr (std::is_constructible_v<DialogsType, Runtime&>) {
            return DialogsType(runtime);
        } else {
            return DialogsType();
        }
    }

    std::string settingsPath_;
    IniFile portSettings_;
    QtPortDirectory ports_;
};

}  // namespace kyrno
