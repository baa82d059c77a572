#pragma once

#include <QDateTime>
#include <QString>
#include <QUrl>

#include "FormPlatform.h"
#include "RealPlatform.h"

namespace kyrno {

// The window's outside things on the real platform, as the tests that run it there want them:
// the real clock, no executable of its own for the About box, and no browser.
template <typename DialogsType>
FormPlatform realFormPlatform(RealPlatform<DialogsType>& platform) {
    return FormPlatform{
        .runtime = platform.runtime,
        .dialogs = platform.dialogs,
        .makeSerialPort = platform.serialPorts(),
        .ports = platform.ports(),
        .configPath = platform.settingsPath(),
        .executablePath = QString(),
        .wallClock = [] { return QDateTime::currentDateTime(); },
        .openUrl = [](const QUrl&) { return false; },
    };
}

}  // namespace kyrno
