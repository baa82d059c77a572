#pragma once

#include <string>
#include <utility>
#include <vector>

#include "DayRandom.h"

namespace kyrno::days {

// The settings a day starts from: a valid config.ini with short soak times and set points within
// their limits, so that trap runs and tunes happen often.
struct DayConfig {
    bool useTesq = true;
    float setPoint1 = 450.0f;
    float setPoint2 = 40.0f;
    int soakSeconds = 10;
    bool keepOnTop = true;
    int gain = 0;
    int mode = 0;

    static DayConfig random(DayRandom& random);
    std::string iniText() const;
};

// The (section, key) pairs of a settings file, names folded to lower case.
using SettingsKeys = std::vector<std::pair<std::string, std::string>>;
SettingsKeys settingsKeys(const std::string& iniText);

}  // namespace kyrno::days
