#pragma once

#include <QDate>
#include <QString>
#include <QUrl>
#include <functional>

#include "Dialogs.h"
#include "Dispatcher.h"

namespace kyrno {

// The outside things the About box works with: real ones in the program, stand-ins in tests.
struct AboutPlatform {
    // Runs the box's handlers; an error that leaves one goes to the error report.
    Dispatcher& dispatcher;
    Dialogs& dialogs;
    // The executable whose version resource the box shows.
    QString executablePath;
    // Today's calendar date, for the copyright year.
    std::function<QDate()> today;
    // Opens an address in the user's browser; false when no browser could be started.
    std::function<bool(const QUrl&)> openUrl;
};

}  // namespace kyrno
