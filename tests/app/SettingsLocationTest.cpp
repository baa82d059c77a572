/*
 * Checks which configuration file settingsFilePath() picks for a given set of surroundings. The
 * table rows start from installed() and use with() to change just the fields they are about, so a
 * differing path can be traced to that change. The surroundings are passed in as a plain struct,
 * so the test needs no real environment variables or folders.
 */
#include <gtest/gtest.h>

#include "SettingsLocation.h"

namespace kyrno {
namespace {

struct Case {
    const char* what;
    SettingsPlaces places;
    QString expected;
};

// An installed program's surroundings: nothing beside the executable, a user with a home.
SettingsPlaces installed() {
    return {.commandLineFile = "",
            .workingFolder = "/home/op/work",
            .executableFolder = "/usr/bin",
            .configBesideExecutable = false,
            .xdgConfigHome = "",
            .homeFolder = "/home/op"};
}

// Works on its own copy of the places, so a row's change cannot leak into another row. The auto
// parameter lets it accept lambdas, which all have distinct types.
SettingsPlaces with(SettingsPlaces places, auto change) {
    change(places);
    return places;
}

TEST(SettingsFilePath, CommandLineThenBesideTheExecutableThenTheUsersConfigurationFolder) {
    // Two rows also pin how paths are joined: the trailing slash of "/srv/lab/conf/" must not be
    // doubled, and "../lab/settings.ini" taken from /home/op/work becomes
    // /home/op/lab/settings.ini.
    const Case cases[] = {
        {"installed: the user's folder", installed(), "/home/op/.config/kyrno/config.ini"},
        {"root, whose /usr/bin is writable, is no exception",
         with(installed(), [](auto& p) { p.homeFolder = "/root"; }),
         "/root/.config/kyrno/config.ini"},
        {"XDG_CONFIG_HOME moves it",
         with(installed(), [](auto& p) { p.xdgConfigHome = "/srv/lab/conf/"; }),
         "/srv/lab/conf/kyrno/config.ini"},
        {"a relative XDG_CONFIG_HOME is ignored",
         with(installed(), [](auto& p) { p.xdgConfigHome = "conf"; }),
         "/home/op/.config/kyrno/config.ini"},
        {"a config.ini beside the executable is used (portable, the demo)",
         with(installed(),
              [](auto& p) {
                  p.executableFolder = "/opt/kyrno";
                  p.configBesideExecutable = true;
                  // XDG_CONFIG_HOME is set as well, to show that the file beside the executable
                  // goes before it.
                  p.xdgConfigHome = "/srv/lab/conf";
              }),
         "/opt/kyrno/config.ini"},
        {"--config wins over a config.ini beside the executable",
         with(installed(),
              [](auto& p) {
                  p.commandLineFile = "/data/bench.ini";
                  p.configBesideExecutable = true;
              }),
         "/data/bench.ini"},
        {"a relative --config is taken from the working folder",
         with(installed(), [](auto& p) { p.commandLineFile = "../lab/settings.ini"; }),
         "/home/op/lab/settings.ini"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(settingsFilePath(c.places), c.expected) << c.what;
    }
}

}  // namespace
}  // namespace kyrno
