/*
 * Works out the settings file's path from the places handed in, the first case that applies
 * deciding it.
 */
#include "SettingsLocation.h"

#include <QDir>

namespace kyrno {

QString settingsFilePath(const SettingsPlaces& places) {
    if (!places.commandLineFile.isEmpty()) {
        return QDir::cleanPath(QDir(places.workingFolder).absoluteFilePath(places.commandLineFile));
    }
    if (places.configBesideExecutable) {
        return QDir::cleanPath(places.executableFolder + "/config.ini");
    }
    // An unset variable arrives empty, which is not an absolute path, and so also leads to
    // ~/.config.
    const QString configHome = QDir::isAbsolutePath(places.xdgConfigHome)
                                   ? places.xdgConfigHome
                                   : places.homeFolder + "/.config";
    return QDir::cleanPath(configHome + "/kyrno/config.ini");
}

}  // namespace kyrno
