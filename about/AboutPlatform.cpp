/*
 * Fills in the real surroundings of the box: the running program's own path, the system date and
 * the desktop's browser.
 */
#include "AboutPlatform.h"

#include <QCoreApplication>
#include <QDesktopServices>

namespace kyrno {

AboutPlatform realAboutPlatform(Dispatcher& dispatcher, Dialogs& dialogs) {
    return {dispatcher, dialogs, QCoreApplication::applicationFilePath(),
            [] { return QDate::currentDate(); },
            [](const QUrl& address) { return QDesktopServices::openUrl(address); }};
}

}  // namespace kyrno
