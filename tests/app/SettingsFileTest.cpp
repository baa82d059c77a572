/*
 * Drives the whole panel through a PanelHarness and checks what it takes from its configuration
 * file at start and what it puts back at exit. The file has to be prepared before start(), which
 * loads it; the test then lets the panel run, inspects the form, or calls exitProgram() and reads
 * the file again. Two of the save tests compare the complete text, so key order, blank lines and
 * CRLF endings count as behaviour there. The recorded dialogs show whether loading or saving
 * bothered the operator.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QGuiApplication>
#include <QRadioButton>
#include <QRect>

#include "PanelHarness.h"
#include "RadioGroup.h"
#include "SpinEdit.h"
#include "TemperatureChartWindow.h"

namespace kyrno::testing {
namespace {

// One configuration text and the state the form must show after loading it. A gain or mode of -1
// means that no button of the group is selected, which is also what a missing key gives.
struct LoadCase {
    const char* config;
    int port;
    int gain;
    int mode;
    bool keepOnTop;
    bool useTesq;
};

TEST(SettingsLoad, EachKeyWithItsDefaultsLimitsAndFormats) {
    // Gain=7 comes out as 3 and Mode=9 as 2, the upper limits, while negative numbers end at -1.
    // Text that is no integer acts like a missing key: "word" leaves KeepOnTop true and "two"
    // leaves the gain at -1. Port 65537 is 65536 + 1 and must come out as 1. In the last row
    // ComPort=5 is passed over because it stands in another section.
    const LoadCase cases[] = {
        {"[Kyrno]\r\nComPort=1\r\n", 1, -1, -1, true, false},
        {"[kyrno]\r\ncomport=1\r\nGAIN=1\r\nmode=0\r\n", 1, 1, 0, true, false},
        {"[Kyrno]\r\nComPort=1\r\nGain=7\r\nMode=9\r\n", 1, 3, 2, true, false},
        {"[Kyrno]\r\nComPort=1\r\nGain=-5\r\nMode=-2\r\n", 1, -1, -1, true, false},
        {"[Kyrno]\r\nComPort=0x10\r\nKeepOnTop=0\r\n", 16, -1, -1, false, false},
        {"[Kyrno]\r\nComPort=65537\r\nKeepOnTop=word\r\nUseCal3300=2\r\n", 1, -1, -1, true, true},
        {"[Kyrno]\r\nComPort=$1\r\nGain=two\r\nUseCal3300=1\r\n", 1, -1, -1, true, true},
        {"[Other]\r\nComPort=5\r\n[Kyrno]\r\nComPort=1\r\n", 1, -1, -1, true, false},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.config);
        PanelHarness panel;
        // The 0x10 row asks for port 16, so a second detector has to be attached there before
        // start(); an unknown port would bring up the port dialog.
        DetectorSim sixteen;
        panel.hub.connect(16, sixteen);
        panel.writeConfig(c.config);
        TMivraForm& form = panel.start();
        panel.run(seconds(5));
        EXPECT_EQ(form.port().portNumber(), c.port);
        EXPECT_EQ(form.rgGain->itemIndex(), c.gain);
        EXPECT_EQ(form.rgMode->itemIndex(), c.mode);
        EXPECT_EQ(form.Keepontop1->isChecked(), c.keepOnTop);
        EXPECT_EQ(form.stayOnTop(), c.keepOnTop);
        EXPECT_EQ(form.UseCal33001->isChecked(), c.useTesq);
        // The client area is 405 high without the accessory and 509 with it, so the height shows
        // that the loaded flag reached the layout and not just the menu tick.
        EXPECT_EQ(form.clientHeight(), c.useTesq ? 509 : 405);
        EXPECT_EQ(form.FIniFile, nullptr) << "the settings object lives for the load only";
        EXPECT_TRUE(panel.dialogs.boxes().empty());
    }
}

TEST(SettingsSave, WithoutAFileTheFiveKeysAreWrittenAtExitWithTheRunRecordsBound) {
    PanelHarness panel;
    // With the file gone no port is known at start, so the answer queued on the next line is what
    // supplies ComPort=1 in the saved text.
    QFile::remove(QString::fromStdString(panel.configPath));
    panel.dialogs.answerPortDialog(1);
    TMivraForm& form = panel.start();
    panel.run(seconds(5));
    EXPECT_EQ(form.rgGain->itemIndex(), -1);
    EXPECT_EQ(form.clientHeight(), 405);
    // Selects gain 2 after loading while the mode is left alone, so the saved file must hold
    // Gain=2 beside Mode=-1.
    form.rgGain->item(2)->click();
    form.move(30, 40);
    panel.exitProgram();
    // The port chosen in the dialog, the gain chosen since start and the window's place survive
    // into the next start.
    EXPECT_EQ(panel.readConfig(),
              "[Kyrno]\r\nComPort=1\r\nGain=2\r\nMode=-1\r\nKeepOnTop=1\r\nUseCal3300=0\r\n"
              "\r\n[RunRecord]\r\nMaxMegabytes=50\r\n\r\n[HeaterHealth]\r\nLatestRuns=5\r\n"
              "UsualRuns=30\r\nSlowerPercent=80\r\n\r\n[Windows]\r\nMain=30,40\r\n");
}

TEST(SettingsSave, KeepsEverythingItDoesNotOwnByteForByte) {
    PanelHarness panel;
    const std::string before =
        "; written by hand\r\n[Ports]\r\nCOM1=/dev/ttyUSB0\r\n\r\n[Kyrno]\r\nComPort=1\r\n"
        "Extra=keep me\r\nkeepontop=0\r\n\r\n[CAL3300]\r\nSP1=450,0\r\nSp1_Band=250\r\n";
    panel.writeConfig(before);
    panel.start().move(30, 40);
    panel.run(seconds(5));
    panel.exitProgram();
    // The existing keepontop line is rewritten where it stands, with the program's own spelling.
    // Gain, Mode and UseCal3300 were missing and are added at the end of the section, ahead of its
    // blank line. The comment, the foreign sections and the Extra key stay as they were, and the
    // new sections follow at the end.
    EXPECT_EQ(panel.readConfig(),
              "; written by hand\r\n[Ports]\r\nCOM1=/dev/ttyUSB0\r\n\r\n[Kyrno]\r\nComPort=1\r\n"
              "Extra=keep me\r\nKeepOnTop=0\r\nGain=-1\r\nMode=-1\r\nUseCal3300=0\r\n\r\n"
              "[CAL3300]\r\nSP1=450,0\r\nSp1_Band=250\r\n\r\n[RunRecord]\r\nMaxMegabytes=50\r\n"
              "\r\n[HeaterHealth]\r\nLatestRuns=5\r\nUsualRuns=30\r\nSlowerPercent=80\r\n"
              "\r\n[Windows]\r\nMain=30,40\r\n");
}

// The windows come back where the operator left them, each on a screen that exists; a place no
// screen shows (a monitor since unplugged) or a damaged one is ignored.
TEST(WindowPlaces, TheWindowsComeBackWhereTheyWereLeftWhenAScreenShowsThePlace) {
    struct Case {
        const char* windows;
        QPoint main;
        QRect chart;
        bool restored;
    };
    // The second row puts both windows off the screens. In the third, Main lacks its second number
    // and the chart has a width of 0, so both entries count as damaged.
    const Case cases[] = {
        {"Main=30,40\r\nTemperatureChart=100,60,500,300\r\n", {30, 40}, {100, 60, 500, 300}, true},
        {"Main=5000,4000\r\nTemperatureChart=-3000,60,500,300\r\n", {}, {}, false},
        {"Main=30\r\nTemperatureChart=100,60,0,300\r\n", {}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.windows);
        PanelHarness panel;
        panel.writeConfig(std::string("[Kyrno]\r\nComPort=1\r\n[Windows]\r\n") + c.windows);
        TMivraForm& form = panel.start();
        form.TemperatureChart1->trigger();
        QWidget& chart = *form.temperatureChart();
        if (c.restored) {
            EXPECT_EQ(form.pos(), c.main);
            EXPECT_EQ(QRect(chart.pos(), chart.size()), c.chart);
        } else {
            for (const QWidget* window : {static_cast<QWidget*>(&form), &chart}) {
                // A point 20 to the right of and 10 below the window's corner stands for the part
                // an operator can grab; it must lie on a screen even when the stored place was
                // ignored.
                const QPoint grip = window->pos() + QPoint(20, 10);
                EXPECT_NE(QGuiApplication::screenAt(grip), nullptr) << "put where no screen is";
            }
        }
        // The chart is moved after the checks above, so the exit has to save its present place in
        // the rejected cases too, not repeat the stored entry.
        chart.move(120, 80);
        chart.resize(400, 250);
        panel.exitProgram();
        EXPECT_NE(panel.readConfig().find("TemperatureChart=120,80,400,250\r\n"), std::string::npos)
            << panel.readConfig();
    }
}

TEST(SettingsSave, AnUnwritableFileIsReportedAndTheDetectorIsStillResetAndItsPortClosed) {
    PanelHarness panel;
    panel.start();
    panel.run(seconds(5));
    const std::string before = panel.readConfig();
    // Write permission is taken away after the start, so loading works as usual and the save at
    // exit is the step that fails.
    QFile::setPermissions(QString::fromStdString(panel.configPath),
                          QFile::ReadOwner | QFile::ReadGroup);
    // Taken just before the exit so that the command check below leaves out the "!Z00" sent at
    // start.
    const double exitAt = panel.seconds();
    panel.exitProgram();
    panel.run(seconds(1));
    // This has to be an ASSERT, because the next check indexes the first box.
    ASSERT_EQ(panel.dialogs.texts(),
              std::vector<std::string>{"Unable to write to " + panel.configPath});
    EXPECT_EQ(panel.dialogs.boxes()[0].kind, BoxKind::Error);
    EXPECT_EQ(panel.readConfig(), before);
    EXPECT_EQ(panel.commandTexts(1, exitAt), std::vector<std::string>{"!Z00"});
    EXPECT_FALSE(panel.form->port().isOpen());
    EXPECT_EQ(panel.form->FIniFile, nullptr);
}

TEST(SettingsSave, ALineThatCannotBeWrittenStillSavesSilently) {
    PanelHarness panel;
    panel.start();
    panel.run(seconds(5));
    // With the port closed first, the exit has no line for its reset command; the settings must
    // still be saved, and without a message.
    panel.form->port().close();
    panel.exitProgram();
    EXPECT_TRUE(panel.dialogs.boxes().empty());
    EXPECT_NE(panel.readConfig().find("ComPort=1"), std::string::npos);
}

}  // namespace
}  // namespace kyrno::testing
