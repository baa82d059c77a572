/*
 * Runs a serial port against a pseudo-terminal, so opening, writing, line settings, hang-up and
 * timers meet a kernel device instead of a fake. The fixture maps COM7 to the terminal; a test
 * works the port on one side and plays the attached device through the OpenPty on the other. Data
 * events, queued output and triggers depend on the event loop, so tests turn it with waitFor or
 * receive between an action and the check of its effect.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <vector>

#include "CpuTime.h"
#include "IniFile.h"
#include "OpenPty.h"
#include "QtDialogs.h"
#include "QtPortDirectory.h"
#include "QtRuntime.h"
#include "QtSerialPort.h"

namespace kyrno {
namespace {

constexpr int kPtyPort = 7;

// A QtSerialPort whose port 7 is a fresh pseudo-terminal, mapped in a temporary config.ini.
class QtSerialPortOnPty : public ::testing::Test {
protected:
    // The mapping is written after ports_ has been built from settings_, so the tests rely on the
    // directory looking the path up later than its own construction.
    QtSerialPortOnPty() : settings_(directory_.filePath("config.ini").toStdString()) {
        settings_.write("Ports", "COM" + std::to_string(kPtyPort), pty_.path());
        port_.setPortNumber(kPtyPort);
    }

    // The order of these members matters: settings_ needs the folder's path and port_ needs the
    // three before it. Destruction runs backwards, so the port goes before the terminal and the
    // folder is removed last.
    QTemporaryDir directory_;
    OpenPty pty_;
    IniFile settings_;
    QtRuntime runtime_;
    QtPortDirectory ports_{settings_};
    QtDialogs dialogs_;
    QtSerialPort port_{runtime_, ports_, dialogs_};
};

TEST_F(QtSerialPortOnPty, CarriesBytesBothWaysAndCountsThemInTheDataEvent) {
    std::vector<int> counts;
    port_.onDataAvailable([&](int count) {
        counts.push_back(count);
        EXPECT_EQ(count, port_.bytesAvailable());
    });
    port_.open();
    EXPECT_EQ(port_.devicePath(), pty_.path());

    port_.write("!Z00\r");
    EXPECT_EQ(pty_.receive(runtime_, 5), "!Z00\r");

    pty_.send("0123456789");
    runtime_.waitFor(milliseconds(100));
    ASSERT_FALSE(counts.empty());
    // Ten bytes sent in one go must arrive as a first event of 10, not as ten events of 1. The
    // callback has already checked that its count equals what can be read at that moment.
    EXPECT_EQ(counts.front(), 10);
    std::string received;
    while (port_.bytesAvailable() > 0) received.push_back(static_cast<char>(port_.readByte()));
    EXPECT_EQ(received, "0123456789");
    // The loop above has emptied the input, and reading from an empty port is an error rather than
    // a filler byte.
    EXPECT_THROW(port_.readByte(), SerialPortError);
}

TEST_F(QtSerialPortOnPty, WritesGoOutWholeAndPendingOutputCountsWhatIsNotYetSent) {
    port_.open();
    std::string block(4000, '\0');
    // The values run from 0 to 250 and start again at index 251, out of step with power-of-two
    // buffer sizes, so a lost or shifted piece would show. The zero bytes also prove that the
    // length, not a terminator, ends the block.
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i % 251);
    port_.write(block);
    // Until the event loop turns, the whole block still waits in the output buffer, so a write
    // that would overfill it is refused as a whole.
    try {
        // With 4000 bytes waiting, 200 more would make 4200, so this case holds for a buffer of at
        // least 4000 and fewer than 4200 bytes.
        port_.write(std::string(200, 'x'));
        FAIL() << "an overfilling write was accepted";
    } catch (const SerialPortError& error) {
        EXPECT_EQ(error.kind(), SerialPortError::Kind::PutBlockFail);
    }
    EXPECT_EQ(pty_.receive(runtime_, block.size()), block);
    runtime_.waitFor(milliseconds(20));
    port_.write("tail");
    // Had any part of the refused write been queued, its x bytes would arrive here ahead of the
    // tail.
    EXPECT_EQ(pty_.receive(runtime_, 4), "tail");
}

// Recent Linux kernels refuse character size and parity on a pseudo-terminal (EINVAL).
bool ptyTakesCharacterSizeAndParity() {
    // A terminal of its own keeps the trial settings away from the one under test.
    OpenPty probe;
    termios settings{};
    tcgetattr(probe.slave(), &settings);
    // CSIZE covers several bits, so it is cleared first: CS7 merged into an existing CS8 would
    // still read as CS8.
    settings.c_cflag = (settings.c_cflag & ~CSIZE) | CS7 | PARENB;
    return tcsetattr(probe.slave(), TCSANOW, &settings) == 0;
}

// Settings asked of the port, paired with the termios values the device must then report.
struct LineCase {
    LineSettings settings;
    speed_t speed;
    tcflag_t characterSize;
};

TEST_F(QtSerialPortOnPty, AppliesLineSettingsToTheDeviceAtOpenAndWhileOpen) {
    const bool wireFormat = ptyTakesCharacterSizeAndParity();
    const std::vector<LineCase> cases = {
        {{2400, 7, Parity::None, 2}, B2400, CS7},
        {{19200, 8, Parity::Even, 1}, B19200, CS8},
        {{1200, 8, Parity::Odd, 1}, B1200, CS8},
        {{9600, 8, Parity::None, 1}, B9600, CS8},
    };
    // The first case is in force at the open and is set again in the loop; the other three are
    // applied to a port already open.
    port_.setLineSettings(cases.front().settings);
    port_.open();
    for (const LineCase& line : cases) {
        SCOPED_TRACE(line.settings.baud);
        port_.setLineSettings(line.settings);
        termios applied{};
        // Line settings belong to the terminal, not to a descriptor, so the test's own slave
        // descriptor sees what the port applied.
        ASSERT_EQ(tcgetattr(pty_.slave(), &applied), 0);
        EXPECT_EQ(cfgetospeed(&applied), line.speed);
        EXPECT_EQ(cfgetispeed(&applied), line.speed);
        // The first case sets two stop bits and the next ones ask for one, so this also catches a
        // flag that is set but not cleared again.
        EXPECT_EQ((applied.c_cflag & CSTOPB) != 0, line.settings.stopBits == 2);
        if (wireFormat) {
            EXPECT_EQ(applied.c_cflag & CSIZE, line.characterSize);
            EXPECT_EQ((applied.c_cflag & PARENB) != 0, line.settings.parity != Parity::None);
            if (line.settings.parity != Parity::None) {
                // PARODD only has a meaning while parity is enabled, so it is left unchecked for
                // Parity::None.
                EXPECT_EQ((applied.c_cflag & PARODD) != 0, line.settings.parity == Parity::Odd);
            }
        }
        EXPECT_EQ(applied.c_cflag & CRTSCTS, 0u) << "hardware flow control is on";
        EXPECT_EQ(applied.c_iflag & (IXON | IXOFF), 0u) << "software flow control is on";
    }
}

TEST_F(QtSerialPortOnPty, RefusesUnsupportedLineSettingsWithAClearMessageAndStaysClosed) {
    // The setter takes the value without complaint while the port is closed; the refusal is
    // expected from open.
    port_.setLineSettings({9600, 9, Parity::None, 1});
    try {
        port_.open();
        FAIL() << "nine data bits were accepted";
    } catch (const SerialPortError& error) {
        EXPECT_EQ(error.kind(), SerialPortError::Kind::OpenFailed);
        EXPECT_NE(std::string(error.what()).find("9 data bits"), std::string::npos);
    }
    EXPECT_FALSE(port_.isOpen());
    port_.setLineSettings({9600, 8, Parity::None, 1});
    port_.open();  // the device was released, so it opens now
    EXPECT_TRUE(port_.isOpen());
}

TEST_F(QtSerialPortOnPty, APtyReadsDsrAndDcdHighAndRefusedModemControlDoesNotFailTheOpen) {
    // A pseudo-terminal refuses DTR and RTS; RS-485 direction control, which it refuses too, is
    // an error (QtSerialPortRs485Test.cpp).
    port_.setDtr(true);
    port_.setRts(false);
    port_.open();
    EXPECT_TRUE(port_.dsr());
    EXPECT_TRUE(port_.dcd());
    // The first reading after an open finds both lines high, and that must not count as a change.
    EXPECT_FALSE(port_.dsrChanged());
    EXPECT_FALSE(port_.dcdChanged());
    port_.setDtr(false);
    EXPECT_TRUE(port_.isOpen());
    port_.close();
    EXPECT_FALSE(port_.dsr());
}

TEST_F(QtSerialPortOnPty, ModemStatusTriggerStaysQuietOnAPty) {
    int firings = 0;
    port_.onModemStatus([&] { ++firings; });
    port_.open();
    port_.setModemStatusTrigger(port_.addModemStatusTrigger(), kModemDsr | kModemDcd);
    runtime_.waitFor(ticks(6));
    // Lines that are high from the start are no event: the trigger waits for a change, and six
    // ticks bring none.
    EXPECT_EQ(firings, 0);
}

TEST_F(QtSerialPortOnPty, AHungUpLineClosesThePortReadsLowFiresTheTriggerOnceAndDoesNotSpin) {
    int firings = 0;
    port_.onModemStatus([&] { ++firings; });
    port_.open();
    port_.setModemStatusTrigger(port_.addModemStatusTrigger(), kModemDsr | kModemDcd);

    // Closing the master hangs up the slave side, which stands in for an adapter pulled out while
    // in use.
    pty_.closeMaster();
    runtime_.waitFor(milliseconds(50));
    // DSR and DCD both drop from high to low, yet the two changes make one call.
    EXPECT_EQ(firings, 1);
    EXPECT_FALSE(port_.isOpen());
    EXPECT_TRUE(port_.isLost());
    EXPECT_TRUE(port_.dsrChanged());
    EXPECT_FALSE(port_.dsr());
    EXPECT_FALSE(port_.dcd());
    // The second attempt shows that a failed write leaves the lost state and its message as they
    // were.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            port_.write("?A\r");
            FAIL() << "a write to a hung-up line was accepted";
        } catch (const SerialPortError& error) {
            EXPECT_EQ(error.kind(), SerialPortError::Kind::WriteFailed);
            EXPECT_EQ(std::string(error.what()),
                      "The serial device " + pty_.path() + " is no longer available");
        }
    }
    // A hung-up descriptor is always ready, so a loop still watching it would burn close to the
    // full 300 ms of processor time; an idle wait stays far below 50.
    const Duration cpuBefore = cpuTime();
    runtime_.waitFor(milliseconds(300));
    EXPECT_LT(cpuTime() - cpuBefore, milliseconds(50)) << "the dead descriptor is polled in a loop";
    EXPECT_EQ(firings, 1);
    port_.close();
    EXPECT_FALSE(port_.isLost());
}

TEST_F(QtSerialPortOnPty, ALostDeviceBackAtTheSamePathReconnectsWhenThePortOpensAgain) {
    // The configured path is a link, as /dev/serial/by-id names are: a re-plugged adapter (here
    // a new pseudo-terminal) comes back under the same name.
    const std::string link = directory_.filePath("detector").toStdString();
    ASSERT_EQ(::symlink(pty_.path().c_str(), link.c_str()), 0);
    settings_.write("Ports", "COM" + std::to_string(kPtyPort), link);
    port_.open();
    pty_.closeMaster();
    runtime_.waitFor(milliseconds(50));
    ASSERT_TRUE(port_.isLost());
    // A failed reopen must not spoil the later one, which succeeds without a close or a new port
    // number in between.
    EXPECT_THROW(port_.open(), SerialPortError) << "the link still names the dead terminal";

    OpenPty replugged;
    // symlink does not replace an existing name, so the old link has to go first.
    ASSERT_EQ(::unlink(link.c_str()), 0);
    ASSERT_EQ(::symlink(replugged.path().c_str(), link.c_str()), 0);
    port_.open();
    EXPECT_TRUE(port_.isOpen());
    EXPECT_FALSE(port_.isLost());
    EXPECT_TRUE(port_.dsr());
    port_.write("?A\r");
    EXPECT_EQ(replugged.receive(runtime_, 3), "?A\r");
    EXPECT_EQ(port_.portNumber(), kPtyPort);
}

TEST_F(QtSerialPortOnPty, OpenFailuresSayWhatAndNameTheDevice) {
    const std::string missing = directory_.filePath("no-such-device").toStdString();
    settings_.write("Ports", "COM9", missing);
    // This second port holds the terminal open through the loop, which is what makes the last case
    // fail as InUse.
    QtSerialPort holder(runtime_, ports_, dialogs_);
    holder.setPortNumber(kPtyPort);
    holder.open();

    struct Case {
        int number;
        SerialPortError::Kind kind;
        std::string named;
    };
    // COM9 is mapped to a path that does not exist. COM200 has no mapping and falls back to the
    // device numbered one lower, /dev/ttyS199.
    const std::vector<Case> cases = {
        {9, SerialPortError::Kind::OpenFailed, missing},
        {200, SerialPortError::Kind::OpenFailed, "/dev/ttyS199"},
        {kPtyPort, SerialPortError::Kind::InUse, pty_.path()},
    };
    for (const Case& open : cases) {
        SCOPED_TRACE(open.number);
        port_.setPortNumber(open.number);
        try {
            port_.open();
            FAIL() << "the port opened";
        } catch (const SerialPortError& error) {
            EXPECT_EQ(error.kind(), open.kind);
            EXPECT_NE(std::string(error.what()).find(open.named), std::string::npos)
                << error.what();
        }
        EXPECT_FALSE(port_.isOpen());
    }
}

TEST_F(QtSerialPortOnPty, TimerTriggersFireInOrderAfterTheirTicksOnTheRealRuntime) {
    std::vector<std::pair<TriggerHandle, Duration>> fired;
    const TimePoint start = runtime_.now();
    port_.onTimerTrigger(
        [&](TriggerHandle handle) { fired.emplace_back(handle, runtime_.now() - start); });
    port_.open();
    const TriggerHandle late = port_.addTimerTrigger();
    const TriggerHandle early = port_.addTimerTrigger();
    const TriggerHandle cancelled = port_.addTimerTrigger();
    // The handle added first gets the later deadline, so firing in order of addition would fail
    // the test.
    port_.setTimerTrigger(late, 4, true);
    port_.setTimerTrigger(early, 2, true);
    port_.setTimerTrigger(cancelled, 1, true);
    // Disarmed before the loop has turned, this trigger must stay silent although its one tick
    // passes during the wait.
    port_.setTimerTrigger(cancelled, 1, false);
    runtime_.waitFor(ticks(7));

    // Seven ticks also expose a trigger that repeats: early would fire again at 4 and 6, giving
    // more than two entries.
    ASSERT_EQ(fired.size(), 2u);
    EXPECT_EQ(fired[0].first, early);
    EXPECT_GE(fired[0].second, ticks(2));
    EXPECT_LT(fired[0].second, ticks(2) + milliseconds(40));
    EXPECT_EQ(fired[1].first, late);
    EXPECT_GE(fired[1].second, ticks(4));
    EXPECT_LT(fired[1].second, ticks(4) + milliseconds(40));
}

}  // namespace
}  // namespace kyrno
