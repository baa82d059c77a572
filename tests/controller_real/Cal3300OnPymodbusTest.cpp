#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Cal3300.h"
#include "Gauge.h"
#include "IniFile.h"
#include "LedDisplay.h"
#include "PymodbusSlaveProcess.h"
#include "RealPlatform.h"

namespace kyrno {
namespace {

using Lines = std::vector<std::string>;

constexpr std::uint16_t kPort = 3;
const char* const kTemperatureShown = " 38.4";

// An error event by the name of its ordinal.
std::string errorName(TErrors error) {
    static const char* const kNames[] = {"Error1", "Error2", "Error3", "Error4",
                                         "Error5", "ErrorC", "ErrorH"};
    return kNames[static_cast<int>(error)];
}

// The controller component on the real event loop and serial port, against pymodbus's slave on a
// pseudo-terminal that a temporary config.ini maps to port 3. The slave's temperature reads 38.4
// degrees, its set point 450.0 and its park-lock register 0x1234. Nothing may go wrong on either
// side: no error event or report from the component, no exception reply or error from pymodbus.
class Cal3300OnPymodbus : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(slave_.started(runtime_)) << "pymodbus slave: " << slave_.errors();
        settings_.write("Ports", "COM" + std::to_string(kPort), slave_.path());
        runtime_.dispatcher().setErrorReport(
            [this](const std::string& message) { reports_.push_back(message); });
        cal_ = std::make_unique<TCal3300>(runtime_, platform_.serialPorts(), platform_.ports());
        cal_->setComNumber(kPort);
        cal_->setOnError([this](TCal3300&, TErrors error) { errors_.push_back(errorName(error)); });
        QObject::connect(display(), &LedDisplay::textChanged,
                         [this](const QString& text) { shown_.push_back(text.toStdString()); });
        QObject::connect(cal_->findChild<Gauge*>("FGauge"), &Gauge::progressChanged,
                         [this](int percent) { gaugeSteps_.push_back(percent); });
    }
    void TearDown() override {
        if (cal_ != nullptr) cal_->CloseComPort();
        EXPECT_EQ(errors_, Lines{});
        EXPECT_EQ(reports_, Lines{});
        EXPECT_EQ(slave_.errors(), "");
    }

    LedDisplay* display() { return cal_->findChild<LedDisplay*>("FDisplay"); }

    // As a host starts: the port opened and the temperature read at once, before the first poll
    // period could pass in silence.
    void openAndReadTemperature() {
        cal_->OpenComPort();
        cal_->ReadTemperature();
        for (int wait = 0; wait < 50 && display()->text() != kTemperatureShown; ++wait) {
            runtime_.waitFor(milliseconds(20));
        }
    }

    // What is seen from here on: display texts, gauge steps, requests the slave served.
    void startWatching() {
        shown_.clear();
        gaugeSteps_.clear();
        servedBefore_ = slave_.served().size();
    }
    // Served since startWatching, less the temperature polls, whose number depends on timing.
    Lines servedBesidesPolls() {
        Lines served = slave_.served();
        served.erase(served.begin(), served.begin() + static_cast<std::ptrdiff_t>(servedBefore_));
        std::erase(served, "read 28");
        return served;
    }

    // Shown since startWatching, less the temperature: a poll's reading shows between two steps
    // whenever the poll falls due between them, which depends on timing.
    Lines shownBesidesReadings() {
        Lines shown = shown_;
        std::erase(shown, kTemperatureShown);
        return shown;
    }

    QTemporaryDir folder_;
    RealPlatform<> platform_{folder_.filePath("config.ini").toStdString()};
    IniFile settings_{platform_.settingsPath()};
    QtRuntime& runtime_ = platform_.runtime;
    PymodbusSlaveProcess slave_{{"28=384", "127=4500", "293=0x1234"}};
    std::unique_ptr<TCal3300> cal_;
    Lines errors_;
    Lines reports_;
    Lines shown_;
    std::vector<int> gaugeSteps_;
    std::size_t servedBefore_ = 0;
};

// The register's tenths reach the display, and the poll keeps reading them once per period: the
// slave's answers come within the period, so no "ErrC".
TEST_F(Cal3300OnPymodbus, ReadTemperatureShowsTheRegisterAndThePollGoesOn) {
    openAndReadTemperature();
    EXPECT_EQ(display()->text(), kTemperatureShown);

    runtime_.waitFor(milliseconds(2500));
    const Lines served = slave_.served();
    EXPECT_GE(served.size(), 3u) << "the poll stopped";
    EXPECT_EQ(static_cast<std::size_t>(std::count(served.begin(), served.end(), "read 28")),
              served.size())
        << ::testing::PrintToString(served);
    EXPECT_EQ(display()->text(), kTemperatureShown);
}

// The set point lands in the slave's register 127 between the keypad lock and the unlock, each
// acknowledged by pymodbus's echo; the read-back shows what the register now holds.
TEST_F(Cal3300OnPymodbus, LockedWritePutsTheSetPointIntoTheSlaveBetweenTheHandshakes) {
    openAndReadTemperature();
    startWatching();
    cal_->WriteSetPoint(4000);
    runtime_.waitFor(milliseconds(100));

    EXPECT_EQ(servedBesidesPolls(), (Lines{"write 768 5", "write 5376 0", "write 127 4000",
                                           "write 768 6", "write 5632 0", "read 127"}));
    EXPECT_EQ(shownBesidesReadings(), (Lines{"LOCK", "UNLO", "400.0"}));
    EXPECT_EQ(display()->text(), kTemperatureShown);
    EXPECT_EQ(gaugeSteps_, (std::vector<int>{10, 35, 65, 75, 95, 100, 0}));
}

// The three configuration blocks under one lock, then the park lock released by a locked
// read-modify-write of register 293: 0x1234's low byte with the release bit is 0x36.
TEST_F(Cal3300OnPymodbus, SetParametersWritesItsBlocksAndReleasesTheParkLock) {
    openAndReadTemperature();
    startWatching();
    cal_->SetParameters();
    runtime_.waitFor(milliseconds(100));

    const Lines lock{"write 768 5", "write 5376 0"};
    const Lines unlock{"write 768 6", "write 5632 0", "read 127"};
    const Lines level1{"write 408 4", "write 409 1", "write 413 2", "write 148 4750",
                       "write 150 0"};
    const Lines level2{"write 135 1", "write 397 1", "write 398 0"};
    const Lines level3{"write 415 0", "write 416 0", "coil 42 1"};
    const Lines parkLockRead{"read 293"};
    const Lines parkLockRelease{"write 293 54"};
    Lines expected;
    for (const Lines& part :
         {lock, level1, level2, level3, unlock, parkLockRead, lock, parkLockRelease, unlock}) {
        expected.insert(expected.end(), part.begin(), part.end());
    }
    EXPECT_EQ(servedBesidesPolls(), expected);
    EXPECT_EQ(shownBesidesReadings(), (Lines{"LOCK", "LEV1", "LEV2", "LEV3", "UNLO", "450.0",
                                             "PARK", "LOCK", "UNLO", "450.0"}));
    EXPECT_EQ(display()->text(), kTemperatureShown);
    ASSERT_FALSE(gaugeSteps_.empty());
    EXPECT_EQ(gaugeSteps_.back(), 0);
}

}  // namespace
}  // namespace kyrno
