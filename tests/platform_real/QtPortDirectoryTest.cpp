/*
 * Checks how port numbers and device paths are matched through the ports section of a config.ini.
 * Each test writes its own file into a temporary folder and then questions a directory object that
 * was built before the file existed, so the answers depend on the settings being read afterwards.
 * Pseudo-terminals serve as devices because they are real paths that can be opened on a machine
 * without serial hardware. The last test also opens a port, to see how a device in use is
 * reported.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QSerialPortInfo>
#include <QTemporaryDir>
#include <set>

#include "IniFile.h"
#include "OpenPty.h"
#include "QtDialogs.h"
#include "QtPortDirectory.h"
#include "QtRuntime.h"
#include "QtSerialPort.h"

namespace kyrno {
namespace {

// A port directory over a temporary config.ini.
class QtPortDirectoryTest : public ::testing::Test {
protected:
    QtPortDirectoryTest() : settings_(directory_.filePath("config.ini").toStdString()) {}

    // Replaces the whole file. QFile closes as it leaves scope, so the text is written out before
    // the test goes on.
    void writeConfig(const std::string& text) {
        QFile file(QString::fromStdString(settings_.path()));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.c_str());
    }

    // Compares paths as text and returns null when none matches. The pointer goes into the
    // caller's vector, which must outlive it.
    const PortChoice* listed(const std::vector<PortChoice>& choices, const std::string& device) {
        for (const PortChoice& choice : choices) {
            if (choice.device == device) return &choice;
        }
        return nullptr;
    }

    // Members are built in this order: the folder gives the settings their path, and the ports
    // refer to the settings.
    QTemporaryDir directory_;
    IniFile settings_;
    QtPortDirectory ports_{settings_};
};

TEST_F(QtPortDirectoryTest, NumbersStandForMappedDevicesWhateverTheLetterCaseElseForTtyS) {
    // Several keys must not count: COMX has no number, COM0 is below the first port, COM05x ends
    // in a letter, and the last COM5 repeats com5. ComPort=3 stands in another section and maps
    // nothing.
    writeConfig(
        "[Kyrno]\nComPort=3\n"
        "[ports]\ncom5=/dev/pts/41\nCOM12 = /dev/serial/by-id/usb-FTDI-if00\n"
        "COMX=/dev/pts/1\nCOM0=/dev/pts/2\nCOM05x=/dev/pts/3\nCOM5=/dev/pts/99\n");
    struct Case {
        int number;
        std::string device;
    };
    // Without a mapping, number n stands for ttyS(n-1), so 50 gives /dev/ttyS49; zero and negative
    // numbers give an empty path.
    const std::vector<Case> cases = {
        {5, "/dev/pts/41"},                       // first key of a number counts
        {12, "/dev/serial/by-id/usb-FTDI-if00"},  // blanks around the value dropped
        {1, "/dev/ttyS0"},
        {3, "/dev/ttyS2"},
        {50, "/dev/ttyS49"},
        {0, ""},
        {-4, ""},
    };
    for (const Case& port : cases) {
        EXPECT_EQ(ports_.devicePath(port.number), port.device) << "port " << port.number;
    }
}

TEST_F(QtPortDirectoryTest, AChosenDeviceGetsTheLowestFreeNumberRecordedAtOnce) {
    OpenPty first;
    OpenPty second;
    writeConfig("[Ports]\nCOM1=/dev/pts/900\nCOM2=/dev/pts/901\nCOM4=/dev/pts/902\n");
    // Present /dev/ttyS devices keep their default numbers.
    std::set<int> taken = {1, 2, 4};
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        const QString location = info.systemLocation();
        if (location.startsWith(QStringLiteral("/dev/ttyS"))) {
            // Skips the nine characters of "/dev/ttyS" and adds one: ttyS0 takes number 1.
            taken.insert(location.mid(9).toInt() + 1);
        }
    }
    // With no ttyS device present, 1, 2 and 4 are taken and 3 is expected; with ttyS0 to ttyS3
    // present it is 5.
    int expected = 1;
    while (taken.count(expected) != 0) ++expected;

    const int number = ports_.numberFor(PortChoice{0, first.path(), "", true, ""});
    EXPECT_EQ(number, expected);
    EXPECT_EQ(settings_.read("ports", "com" + std::to_string(number)), first.path());
    // Asking again finds the recorded mapping instead of using up another number.
    EXPECT_EQ(ports_.numberFor(PortChoice{0, first.path(), "", true, ""}), number);
    EXPECT_EQ(ports_.devicePath(number), first.path());

    const int next = ports_.numberFor(PortChoice{0, second.path(), "", true, ""});
    // The lowest free number is gone now, so the next must be higher: after 3 it is 5, since 4 is
    // taken.
    EXPECT_GT(next, number);
    EXPECT_EQ(taken.count(next), 0u);
}

TEST_F(QtPortDirectoryTest, ADeviceMappedUnderAnotherNameKeepsItsNumber) {
    OpenPty pty;
    const std::string link = directory_.filePath("usb-adapter").toStdString();
    // The mapped path and the path asked for differ as text but lead to the same device, so the
    // link has to be followed to find COM6.
    ASSERT_TRUE(QFile::link(QString::fromStdString(pty.path()), QString::fromStdString(link)));
    writeConfig("[Ports]\nCOM6=" + link + "\n");

    EXPECT_EQ(ports_.numberFor(PortChoice{0, pty.path(), "", true, ""}), 6);
    EXPECT_EQ(settings_.readSection("Ports").size(), 1u) << "a second mapping was recorded";
}

TEST_F(QtPortDirectoryTest, AMappedPtyIsPresentAndListedWithItsNumber) {
    OpenPty pty;
    // Only a name, no file is made: COM9 is mapped to a device that does not exist, so it is
    // neither listed nor present.
    const std::string missing = directory_.filePath("unplugged").toStdString();
    writeConfig("[Ports]\nCOM8=" + pty.path() + "\nCOM9=" + missing + "\n");

    const std::vector<PortChoice> choices = ports_.presentPorts();
    const PortChoice* entry = listed(choices, pty.path());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->number, 8);
    EXPECT_TRUE(entry->accessible);
    EXPECT_TRUE(entry->note.empty());
    EXPECT_EQ(listed(choices, missing), nullptr);

    EXPECT_TRUE(ports_.isPresent(8));
    EXPECT_FALSE(ports_.isPresent(9));
    EXPECT_FALSE(ports_.isPresent(0));
}

TEST_F(QtPortDirectoryTest, APortHeldByAnotherPortIsPresentMarkedInUseAndSaysSoWhenTried) {
    OpenPty pty;
    OpenPty free;
    const std::string missing = directory_.filePath("unplugged").toStdString();
    writeConfig("[Ports]\nCOM3=" + pty.path() + "\nCOM4=" + free.path() + "\n");
    QtRuntime runtime;
    QtDialogs dialogs;
    QtSerialPort holder(runtime, ports_, dialogs);
    // The holder gets only a number; the directory turns 3 into the pty's path.
    holder.setPortNumber(3);
    holder.open();
    EXPECT_TRUE(ports_.isPresent(3));
    EXPECT_TRUE(holder.isOpen());

    const std::vector<PortChoice> choices = ports_.presentPorts();
    const PortChoice* held = listed(choices, pty.path());
    ASSERT_NE(held, nullptr);
    EXPECT_TRUE(held->inUse);
    EXPECT_TRUE(held->accessible) << "another program may let go of it";
    EXPECT_EQ(held->note, "in use by another program");
    const PortChoice* other = listed(choices, free.path());
    ASSERT_NE(other, nullptr);
    EXPECT_FALSE(other->inUse);

    // openProblem returns the reason as a full message, or an empty string when the device can be
    // opened.
    EXPECT_EQ(ports_.openProblem(*held),
              "The serial device " + pty.path() + " is in use by another program");
    EXPECT_EQ(ports_.openProblem(*other), "");
    // This choice claims to be accessible, yet the answer follows the state of the device, not
    // that field.
    EXPECT_EQ(ports_.openProblem(PortChoice{0, missing, "", true, ""}),
              "The serial device " + missing + " does not exist");
    EXPECT_TRUE(holder.isOpen()) << "trying the ports disturbs none that is open";
}

}  // namespace
}  // namespace kyrno
