/*
 * Draws a day's starting settings, writes them out as config.ini text and reads such text back
 * into the section and key pairs that the checks expect to survive the day. Values are left out of
 * the pairs, so a changed setting still counts as kept.
 */
#include "DayConfig.h"

#include <QString>
#include <QStringList>
#include <cstdio>

namespace kyrno::days {

// The order of the draws is part of what a seed means: moving or adding one changes every later
// draw of the day. A draw of 4375 gives 437.5 degrees.
DayConfig DayConfig::random(DayRandom& random) {
    DayConfig config;
    config.useTesq = random.chance(0.85);
    // Set point 1 within 300 to 475 degrees, set point 2 within 40 to 100, in tenths.
    config.setPoint1 = static_cast<float>(random.between(3000, 4750)) / 10.0f;
    config.setPoint2 =
        random.chance(0.6) ? 40.0f : static_cast<float>(random.between(400, 1000)) / 10.0f;
    config.soakSeconds = random.between(2, 20);
    config.keepOnTop = random.chance(0.7);
    config.gain = random.between(0, 3);
    config.mode = random.between(0, 1);
    return config;
}

std::string DayConfig::iniText() const {
    char numbers[64];
    std::snprintf(numbers, sizeof numbers, "SP1=%.1f\r\nSP2=%.1f\r\n",
                  static_cast<double>(setPoint1), static_cast<double>(setPoint2));
    return "[Kyrno]\r\nComPort=1\r\nGain=" + std::to_string(gain) +
           "\r\nMode=" + std::to_string(mode) + "\r\nKeepOnTop=" + (keepOnTop ? "1" : "0") +
           "\r\nUseCal3300=" + (useTesq ? "1" : "0") +
           "\r\n[CAL3300]\r\nComPort=2\r\nAddress=1\r\nBaud=3\r\nData=N81\r\n" + numbers +
           "Time=" + std::to_string(soakSeconds) + "\r\nSPRR=0\r\nSPRN=0\r\n" +
           "[RunRecord]\r\nMaxMegabytes=50\r\n";
}

// "[CAL3300]" followed by "SP1=450.0" gives ("cal3300", "sp1"). Keys ahead of any section get an
// empty section name, and duplicates are kept.
SettingsKeys settingsKeys(const std::string& iniText) {
    SettingsKeys keys;
    QString section;
    for (QString line : QString::fromStdString(iniText).split('\n')) {
        // Splitting at the line feed leaves the carriage return, which would otherwise hide the
        // closing bracket.
        line = line.trimmed();
        if (line.startsWith('[') && line.endsWith(']')) {
            section = line.mid(1, line.size() - 2).toLower();
        } else if (const qsizetype equals = line.indexOf('=');
                   equals > 0 && !line.startsWith(';')) {
            keys.emplace_back(section.toStdString(),
                              line.left(equals).trimmed().toLower().toStdString());
        }
    }
    return keys;
}

}  // namespace kyrno::days
