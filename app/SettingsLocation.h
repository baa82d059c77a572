#pragma once

#include <QString>

namespace kyrno {

// What decides where the settings file is.
struct SettingsPlaces {
    // --config FILE as given; empty when the command line names none.
    QString commandLineFile;
    // The folder a relative commandLineFile is taken from.
    QString workingFolder;
    QString executableFolder;
    // A config.ini already stands beside the executable: a portable install, or the demo's.
    bool configBesideExecutable = false;
    // $XDG_CONFIG_HOME as set; empty when it is not.
    QString xdgConfigHome;
    QString homeFolder;
};

// The settings file, made absolute: the one the command line names; else the config.ini beside
// the executable where one exists; else kyrno/config.ini in the user's configuration folder,
// $XDG_CONFIG_HOME when that is an absolute path (the base-directory rules ignore a relative one)
// and ~/.config otherwise. The same for every user, root included: a folder the program may
// write to, as /usr/bin is to root, is not where settings belong.
QString settingsFilePath(const SettingsPlaces& places);

}  // namespace kyrno
