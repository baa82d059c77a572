/*
 * Cuts, silences or occupies the simulated detector's line and checks how the panel reports it,
 * greys its readings and gets the line back. Most tests bring the panel past its start, apply a
 * fault through the hub or the simulator, let simulated time run and compare the boxes shown with
 * the commands received. A replugged device is a new simulator, so its command list holds just
 * what followed the reconnection. HeldPort occupies the port before the panel starts, which leads
 * to the port dialog instead. The last test types numbers into the filter's spin edit.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <functional>

#include "ColorPanel.h"
#include "Colors.h"
#include "DetectorSim.h"
#include "PanelHarness.h"
#include "RadioGroup.h"
#include "SimSerialPort.h"
#include "SpinEdit.h"
#include "StatusLight.h"

namespace kyrno::testing {
namespace {

// The panel shows this one by itself when the line drops; kCannot answers a Reset on a line that
// is not there.
const std::string kLost = "Lost Communication with Instrument";
const std::string kCannot = "Can not Communicate with Instrument";

// The panel running on the detector of port 1, past its start-up exchange and first poll.
class DetectorRecovery : public ::testing::Test {
protected:
    // Five seconds cover the exchange and the first poll, so what a test sees afterwards comes
    // from its own steps.
    void SetUp() override {
        panel.dialogs.setCloseAfter(milliseconds(200));
        panel.start();
        panel.run(seconds(5));
    }

    TMivraForm& form() { return *panel.form; }
    // Takes a time read from panel.seconds() and leaves out the traffic before it.
    std::vector<std::string> commandsSince(double at) const { return panel.commandTexts(1, at); }

    PanelHarness panel;
};

TEST_F(DetectorRecovery, AnUnpluggedDetectorIsReportedOnceAndNothingPollsItsLine) {
    const double unpluggedAt = panel.seconds();
    panel.hub.unplug(1);
    panel.run(seconds(60));

    EXPECT_FALSE(form().port().isOpen());
    EXPECT_TRUE(form().port().isLost());
    // One entry after 60 seconds means that the loss was not repeated. The assertion is fatal
    // because the first box is read next.
    ASSERT_EQ(panel.dialogs.texts(), std::vector<std::string>{kLost});
    // The box has to open between 0.98 and 1.00 seconds after the unplugging.
    EXPECT_NEAR(
        std::chrono::duration<double>(panel.dialogs.boxes()[0].opened.time_since_epoch()).count() -
            unpluggedAt,
        0.99, 0.01);
    EXPECT_EQ(form().ReplyLed->color(), colors::red);
    EXPECT_EQ(form().StreamLed->color(), colors::red);
    // A poll every 9.9 s would have come round six times in these 60 seconds.
    EXPECT_TRUE(commandsSince(unpluggedAt).empty());
    EXPECT_FALSE(form().Signal->isEnabled()) << "a reading no one refreshes passes for a live one";
}

TEST_F(DetectorRecovery, ResetReconnectsTheDetectorBackAtTheSamePortWithTheWholeExchange) {
    panel.hub.unplug(1);
    panel.run(seconds(20));
    DetectorSim replugged;
    panel.hub.connect(1, replugged, "Detector");
    // The box about the loss has been shown by now; clearing it leaves those that Reset causes.
    panel.dialogs.clear();

    form().Reset1->trigger();
    panel.run(seconds(15));

    EXPECT_EQ(panel.dialogs.texts(), std::vector<std::string>{kCannot});
    EXPECT_EQ(panel.dialogs.portDialogsShown(), 0) << "the configured device is back: no question";
    EXPECT_TRUE(form().port().isOpen());
    // Of the five queries after "$F", one ends the exchange and four are two polls of a pair each.
    // At 9.9 s apart, no third poll fits into the 15 seconds.
    const std::vector<std::string> expected = {"!Z00", "!B00", "?A", "$F", "?A",
                                               "?A",   "?A",   "?A", "?A"};
    EXPECT_EQ(replugged.commands(), expected) << "the exchange, then the poll every 9.9 s";
    EXPECT_EQ(form().ReplyLed->color(), colors::lime);
    EXPECT_TRUE(form().Signal->isEnabled());
}

// No answer is prepared for the port dialog, so it counts as declined. That must not replace the
// configured port in the saved settings.
TEST_F(DetectorRecovery, ResetWhileTheDetectorIsStillAwayAsksWhyAndKeepsTheConfiguredPort) {
    panel.hub.unplug(1);
    panel.run(seconds(5));
    panel.dialogs.clear();

    form().Reset1->trigger();
    panel.run(seconds(5));

    EXPECT_EQ(panel.dialogs.texts(),
              (std::vector<std::string>{kCannot, "No serial port was chosen"}));
    ASSERT_EQ(panel.dialogs.portDialogsShown(), 1);
    // Opening an absent port gives this reason; a command on a line lost while open gives "no
    // longer available" instead, as tested further down.
    EXPECT_EQ(panel.dialogs.portQuestions()[0].reason, "The serial device SIM1 does not exist");
    panel.exitProgram();
    EXPECT_NE(panel.readConfig().find("ComPort=1"), std::string::npos) << panel.readConfig();
}

// A second Reset clicked while the first still waits (on its command's pace, or on its box)
// is the same request: one box, one port dialog.
class ResetClickedAgain : public DetectorRecovery, public ::testing::WithParamInterface<int> {};

TEST_P(ResetClickedAgain, WhileTheFirstWaitsItAsksOnce) {
    panel.hub.unplug(1);
    panel.run(seconds(5));
    panel.dialogs.clear();
    // Longer than the 200 ms of the fixture, so the first box is still up when the second click
    // comes after 400 ms.
    panel.dialogs.setCloseAfter(seconds(2));
    // Armed before the first click, so the second comes on time even if the first has not returned
    // by then.
    panel.runtime.startTimer(milliseconds(GetParam()), [this] { form().Reset1->trigger(); });

    form().Reset1->trigger();
    panel.run(seconds(30));

    EXPECT_EQ(panel.dialogs.texts(),
              (std::vector<std::string>{kCannot, "No serial port was chosen"}));
    EXPECT_EQ(panel.dialogs.portDialogsShown(), 1);
}

// After 50 ms the first Reset still waits on its command's pace, after 400 ms on its box.
INSTANTIATE_TEST_SUITE_P(OnItsPaceOrItsBox, ResetClickedAgain, ::testing::Values(50, 400));

TEST_F(DetectorRecovery, ACommandOnALostLineFailsWithOneClearErrorAndDoesNotReopenIt) {
    panel.hub.unplug(1);
    panel.run(seconds(5));
    DetectorSim replugged;
    // The device is back before the command is given, so an attempt to reopen the line would
    // succeed and show up in its command list.
    panel.hub.connect(1, replugged, "Detector");
    panel.dialogs.clear();

    form().rgGain->setItemIndex(2);
    panel.run(seconds(30));

    EXPECT_EQ(panel.dialogs.texts(),
              std::vector<std::string>{"The serial device SIM1 is no longer available"});
    EXPECT_TRUE(replugged.commands().empty());
}

TEST_F(DetectorRecovery, ThePollStoppedBySilenceComesBackWithTheNextReply) {
    panel.detector.setSilent(true);
    // The first poll in the silence still finds earlier replies and the second finds none. Two
    // periods take at most 19.8 s, so the poll has stopped by now.
    panel.run(seconds(25));
    const double stoppedAt = panel.seconds();
    EXPECT_FALSE(form().Signal->isEnabled());
    panel.detector.setSilent(false);
    // The count is in tenths here: 7770 has to read 777.000 once a reply comes in again.
    panel.detector.setSignalCount(7770);
    panel.run(seconds(30));
    EXPECT_TRUE(commandsSince(stoppedAt).empty()) << "a silent line is not flooded";

    const double clickAt = panel.seconds();
    form().rgGain->setItemIndex(1);
    panel.run(seconds(23));

    // One query goes with the gain command, and its reply starts the poll again: pairs about 9.9
    // and 19.8 s later fit into the 23 seconds, which makes five.
    EXPECT_EQ(commandsSince(clickAt),
              (std::vector<std::string>{"!B40", "?A", "?A", "?A", "?A", "?A"}));
    EXPECT_EQ(form().Signal->text().trimmed(), "777.000");
    EXPECT_TRUE(form().Signal->isEnabled());
}

// Every reading that came from the detector (signal, gases, trap) is greyed while its line is
// lost or silent, and lights up with the next reply the detector gives.
TEST(DetectorReadings, AreGreyedWhileTheLineIsLostOrSilentAndLitByTheNextReply) {
    // Each case pairs a fault with the operator's way out of it: a gain change for a silent line,
    // Reset for an unplugged one.
    struct Case {
        const char* fault;
        std::function<void(PanelHarness&)> begin;
        std::function<void(PanelHarness&)> end;
    };
    // Declared outside the loop, so it outlives the panel whose hub it is connected to.
    DetectorSim replugged;
    const Case cases[] = {
        {"silent", [](PanelHarness& panel) { panel.detector.setSilent(true); },
         [](PanelHarness& panel) {
             panel.detector.setSilent(false);
             panel.form->rgGain->setItemIndex(1);
         }},
        {"unplugged", [](PanelHarness& panel) { panel.hub.unplug(1); },
         [&replugged](PanelHarness& panel) {
             panel.hub.connect(1, replugged, "Detector");
             panel.form->Reset1->trigger();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        PanelHarness panel;
        panel.writeConfig("[Kyrno]\r\nComPort=1\r\nUseCal3300=1\r\n");
        panel.dialogs.setCloseAfter(milliseconds(200));
        panel.detector.setTrapInserted(true);
        TMivraForm& form = panel.start();
        panel.run(seconds(5));
        const std::vector<QWidget*> readings = {form.Signal, form.Label1, form.Label2,
                                                form.ApdsLightSample};
        for (QWidget* reading : readings) EXPECT_TRUE(reading->isEnabled());

        c.begin(panel);
        // Long enough for the slower case: a lost line is noticed within a second, a silent one
        // only after two polls.
        panel.run(seconds(25));
        for (QWidget* reading : readings) {
            EXPECT_FALSE(reading->isEnabled()) << reading->objectName().toStdString();
        }
        EXPECT_EQ(form.Label1->text(), "Present") << "the last reading stays, greyed";
        // Compared as a std::string, because comparing two char pointers would compare addresses.
        if (c.fault == std::string("unplugged")) {
            QDir().mkpath(KYRNO_SCREENSHOT_DIR);
            const QString path = QString(KYRNO_SCREENSHOT_DIR) + "/main-window-detector-lost.png";
            EXPECT_TRUE(form.grab().toImage().save(path)) << path.toStdString();
        }

        c.end(panel);
        panel.run(seconds(15));
        for (QWidget* reading : readings) {
            EXPECT_TRUE(reading->isEnabled()) << reading->objectName().toStdString();
        }
    }
}

TEST_F(DetectorRecovery, ResetRestartsAStoppedPollAfterItsQuery) {
    panel.detector.setSilent(true);
    panel.run(seconds(25));
    panel.detector.setSilent(false);
    const double resetAt = panel.seconds();

    form().Reset1->trigger();
    panel.run(seconds(14));

    // One query from Reset and one pair from the poll 9.9 s later; the next pair would come after
    // 19.8 s, beyond the 14 seconds.
    EXPECT_EQ(commandsSince(resetAt), (std::vector<std::string>{"!B00", "?A", "?A", "?A"}));
    EXPECT_TRUE(panel.dialogs.boxes().empty());
}

// A second panel holds the detector's port.
class HeldPort : public ::testing::Test {
protected:
    // The port is opened here, before a test calls start(), so the panel finds it taken on its
    // first attempt.
    HeldPort() {
        other.setPortNumber(1);
        other.open();
        panel.hub.connect(2, second, "Second detector");
    }

    // Must stay the first member: the port below is built on its runtime, hub and dialogs and has
    // to be destroyed before them.
    PanelHarness panel;
    DetectorSim second;
    SimSerialPort other{panel.runtime, panel.hub, panel.dialogs};
};

TEST_F(HeldPort, TheDialogSaysWhyMarksThePortInUseAndExplainsAFailedChoiceAtOnce) {
    // The answers are used in order: port 1 is held and fails, then port 2 opens. Both belong to
    // one dialog, which stays up and explains the failure.
    panel.dialogs.answerPortDialog(1);
    panel.dialogs.answerPortDialog(2);
    TMivraForm& form = panel.start();
    panel.run(seconds(5));

    ASSERT_EQ(panel.dialogs.portDialogsShown(), 1);
    const PortQuestion& question = panel.dialogs.portQuestions()[0];
    EXPECT_EQ(question.reason, "The serial device SIM1 is in use by another program");
    ASSERT_EQ(question.choices.size(), 2u);
    EXPECT_TRUE(question.choices[0].inUse);
    EXPECT_EQ(question.choices[0].note, "in use by another program");
    EXPECT_FALSE(question.choices[1].inUse);
    EXPECT_EQ(panel.dialogs.portProblems(),
              std::vector<std::string>{"The serial device SIM1 is in use by another program"});
    EXPECT_EQ(form.port().portNumber(), 2);
    EXPECT_TRUE(panel.dialogs.boxes().empty());
}

// With no answer prepared the dialog is declined. The box says so, and the configured port is
// still what gets saved.
TEST_F(HeldPort, DecliningTheDialogKeepsTheConfiguredPortForTheNextStart) {
    panel.start();
    panel.run(seconds(5));
    EXPECT_EQ(panel.dialogs.texts(), std::vector<std::string>{"No serial port was chosen"});
    panel.exitProgram();
    EXPECT_NE(panel.readConfig().find("ComPort=1"), std::string::npos) << panel.readConfig();
}

TEST(FilterSpinEdit, TypedNumbersAreBroughtIntoOneToSixtyFour) {
    struct Case {
        const char* typed;
        int value;
    };
    const std::vector<Case> cases = {{"99", 64}, {"0", 1}, {"64", 64}, {"7", 7}, {"40", 40}};
    PanelHarness panel;
    TMivraForm& form = panel.start();
    QLineEdit* edit = form.speFilter->findChild<QLineEdit*>();
    for (const Case& typing : cases) {
        SCOPED_TRACE(typing.typed);
        edit->selectAll();
        QTest::keyClicks(edit, typing.typed);
        // The value is already within the range while typing; Return then brings the text into
        // line, so 99 becomes 64 and 0 becomes 1.
        EXPECT_EQ(form.speFilter->value(), typing.value);
        QTest::keyClick(edit, Qt::Key_Return);
        EXPECT_EQ(edit->text().toInt(), typing.value);
    }
}

}  // namespace
}  // namespace kyrno::testing
