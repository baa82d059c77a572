#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <string>

#include "IniFile.h"
#include "OpenPty.h"
#include "QtDialogs.h"
#include "QtPortDirectory.h"
#include "QtRuntime.h"
#include "QtSerialPort.h"

namespace kyrno {
namespace {

constexpr int kRs485PtyPort = 8;

// A pseudo-terminal has no RS-485 direction control, as many USB adapters have none: asking for
// it must fail with the device named, never pass as a plain line.
class Rs485OnPty : public ::testing::Test {
protected:
    Rs485OnPty() : settings_(directory_.filePath("config.ini").toStdString()) {
        settings_.write("Ports", "COM" + std::to_string(kRs485PtyPort), pty_.path());
        port_.setPortNumber(kRs485PtyPort);
    }

    // The error's message, or empty when nothing was raised.
    template <typename Action>
    std::string errorOf(Action action) {
        try {
            action();
        } catch (const SerialPortError& error) {
            EXPECT_EQ(error.kind(), SerialPortError::Kind::OpenFailed);
            return error.what();
        }
        return {};
    }

    QTemporaryDir directory_;
    OpenPty pty_;
    IniFile settings_;
    QtRuntime runtime_;
    QtPortDirectory ports_{settings_};
    QtDialogs dialogs_;
    QtSerialPort port_{runtime_, ports_, dialogs_};
};

TEST_F(Rs485OnPty, OpeningWithTheModeOnFailsAndLeavesThePortClosed) {
    port_.setRs485(true);
    const std::string message = errorOf([this] { port_.open(); });
    EXPECT_NE(message.find(pty_.path()), std::string::npos) << message;
    EXPECT_NE(message.find("RS-485"), std::string::npos) << message;
    EXPECT_FALSE(port_.isOpen());

    port_.setRs485(false);
    port_.open();
    EXPECT_TRUE(port_.isOpen());
}

TEST_F(Rs485OnPty, SwitchingTheModeOnAnOpenPortFailsAndTheLineStillCarriesBytes) {
    port_.open();
    const std::string message = errorOf([this] { port_.setRs485(true); });
    EXPECT_NE(message.find(pty_.path()), std::string::npos) << message;
    EXPECT_TRUE(port_.isOpen());

    port_.setRs485(false);
    port_.write("\x01\x03");
    EXPECT_EQ(pty_.receive(runtime_, 2), "\x01\x03");
}

}  // namespace
}  // namespace kyrno
