/*
 * Plays the panel against a simulated detector and heater controller and follows a trap through
 * heating, soak, cooling and the prompt to remove it, along with aborts, tunes, time limits and
 * lost lines. The fixture starts the panel; openComms() then brings the controller to standby and
 * insertTrap() gets a run going, in that order, because a run needs a ready controller. Tests note
 * panel.seconds() before an action and later compare the "!H" commands the detector received from
 * that moment on. State changes that depend on the detector need a status poll, hence the waits of
 * 11 or 12 seconds.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>

#include "Cal3300.h"
#include "InitialisingDlg.h"
#include "PanelHarness.h"
#include "StatusLight.h"

namespace kyrno::testing {
namespace {

const std::string kSetUp = "Setting up Instrument ...";

// The panel with the accessory in use: the detector on port 1 (argon and air present, no trap),
// the heater controller on port 2, a soak of 45 s, set points 450 and 40 degrees.
class TrapRun : public ::testing::Test {
protected:
    void SetUp() override {
        panel.writeConfig(
            "[Kyrno]\r\nComPort=1\r\nUseCal3300=1\r\n[CAL3300]\r\nComPort=2\r\nTime=45\r\n");
        panel.dialogs.setCloseAfter(milliseconds(300));
        panel.start();
        panel.run(seconds(5));
    }

    TMivraForm& form() { return *panel.form; }
    std::vector<std::string> sentSince(double at) const { return panel.commandTexts(1, at); }
    // The run commands ("!H..."), leaving out the status queries in between.
    std::vector<std::string> runCommandsSince(double at) const {
        std::vector<std::string> commands;
        for (const std::string& text : sentSince(at)) {
            // Searching backwards from position 0 can match only at the very start, so this is a
            // prefix test.
            if (text.rfind("!H", 0) == 0) commands.push_back(text);
        }
        return commands;
    }
    // Open Comms and wait until the controller stands at set point 2.
    void openComms() {
        // The wait dialog runs inside trigger(), so the outcome is known when the call returns and
        // ready() can be checked without a further wait. A failed ASSERT leaves this helper but
        // not the test that called it.
        form().OpenCOM1->trigger();
        ASSERT_TRUE(form().ready()) << "the controller never came ready";
    }
    // Insert the trap and let the status poll see it four times.
    void insertTrap() {
        panel.detector.setTrapInserted(true);
        // Four poll periods of 9.9 s make 39.6 s, so 60 steps of one second leave room for the
        // four reports a run needs. The loop stops at the first step that finds the run started,
        // so callers see its very beginning.
        for (int wait = 0; wait < 60 && !form().sampleIn(); ++wait) panel.run(seconds(1));
        ASSERT_TRUE(form().sampleIn())
            << "no run started; trap seen " << form().okCounter() << " times, ready "
            << form().ready() << ", boxes " << panel.dialogs.texts().size() << ", commands "
            << ::testing::PrintToString(panel.commandTexts(1));
    }
    // Gives up silently at the limit, so a caller that depends on the condition must check it
    // afterwards. It looks every 100 ms, and times read after it can be late by that much.
    void runUntil(const std::function<bool()>& done, Duration limit = std::chrono::minutes(10)) {
        const TimePoint end = panel.runtime.now() + limit;
        while (!done() && panel.runtime.now() < end) panel.run(milliseconds(100));
    }
    bool menuState(std::initializer_list<QAction*> actions) const {
        for (QAction* action : actions) {
            if (!action->isEnabled()) return false;
        }
        return true;
    }

    PanelHarness panel;
};

TEST_F(TrapRun, OpenCommsSetsTheControllerUpBehindTheWaitDialogUntilItIsReady) {
    const double openedAt = panel.seconds();
    openComms();

    ASSERT_EQ(panel.dialogs.modals().size(), 1u);
    EXPECT_EQ(panel.dialogs.modals()[0].title, kSetUp);
    EXPECT_TRUE(form().frmInitialising.isNull());
    EXPECT_TRUE(form().Cal33001->Active);
    // Set point 2 is 40: the detector hears "!H30" once the controller has taken it.
    EXPECT_EQ(runCommandsSince(openedAt), std::vector<std::string>{"!H30"});
    EXPECT_NEAR(panel.controller.temperature(), 40.0, 0.5);
    EXPECT_FALSE(form().OpenCOM1->isEnabled());
    EXPECT_TRUE(menuState({form().CloseComms1, form().ReadSetpoint1, form().ReadTemperature1,
                           form().ResetParameters1, form().Tune1, form().Clean1}));
    EXPECT_TRUE(panel.dialogs.boxes().empty()) << panel.dialogs.texts().front();
}

TEST_F(TrapRun, TheWaitDialogSetsTheControllerUpOnceHoweverOftenItIsActivated) {
    QWidget other;
    other.show();
    int lockHandshakes = 0;
    // The window manager hands the focus away and back while the set-up runs.
    panel.runtime.startTimer(seconds(2), [&] {
        // Taking the activation away and giving it back makes the dialog see a second activation
        // while its first set-up is still waiting.
        QApplication::setActiveWindow(&other);
        QApplication::setActiveWindow(form().frmInitialising.data());
    });
    // The timer has to be started before this call, which returns only when the wait is over.
    openComms();
    for (const Cal3300Sim::Request& request : panel.controller.requests()) {
        // One set-up writes 5 to register 768 once when the controller answers, so a count of 2
        // would reveal a nested set-up.
        if (request.function == 6 && request.number == 768 && request.data == 5) ++lockHandshakes;
    }
    const std::vector<std::string> sent = panel.commandTexts(1);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "!H30"), 1);
    EXPECT_EQ(lockHandshakes, 1) << "a second set-up ran inside the first one's waits";
}

TEST_F(TrapRun, AFourTimesSeenTrapRunsTheWholeSequenceToThePromptToRemoveIt) {
    openComms();
    const double insertedAt = panel.seconds();
    insertTrap();
    EXPECT_EQ(form().okCounter(), 4);
    EXPECT_TRUE(form().pdsLighttHeat->lit());
    EXPECT_TRUE(form().Abort1->isEnabled());
    EXPECT_FALSE(form().CloseComms1->isEnabled());

    runUntil([&] { return form().ApdsLightSTime->lit(); });
    // The light is the sign that the soak has begun, and by then the heater must already be within
    // half a degree of set point 1.
    EXPECT_NEAR(panel.controller.temperature(), 450.0, 0.5) << "soak before the set point";

    const double soakAt = panel.seconds();
    runUntil([&] { return !form().ApdsLightSTime->lit(); });
    // The end of the soak is told to the detector at once: 45 periods of 990 ms after its start.
    const std::vector<PanelHarness::SeenCommand> afterSoak = panel.commandsAt(1, soakAt);
    const auto endOfSoak = std::find_if(afterSoak.begin(), afterSoak.end(),
                                        [](const auto& command) { return command.text == "!H0C"; });
    // Must stop the test here if the command is absent, since the next line dereferences the
    // iterator.
    ASSERT_NE(endOfSoak, afterSoak.end());
    // 45 x 0.99 s = 44.55 s. The start was read after runUntil(), which may lag the light by one
    // 100 ms step; the tolerance of 0.2 s covers that.
    EXPECT_NEAR(endOfSoak->at - soakAt, 44.55, 0.2);

    runUntil([&] { return !form().pdsLighttHeat->lit(); });
    // The first two commands belong to the start of the run, "!H0C" to the end of the soak, and
    // "!H30" closes the run at a standby of 40 degrees. The list is exact, so a repeated command
    // fails too.
    EXPECT_EQ(runCommandsSince(insertedAt),
              (std::vector<std::string>{"!HE9", "!H0L", "!H0C", "!H2L", "!H30"}));
    // The prompt comes after the heating light goes out, so the panel needs a little more time
    // before the boxes are read.
    panel.run(seconds(1));
    ASSERT_FALSE(panel.dialogs.boxes().empty());
    EXPECT_EQ(panel.dialogs.boxes().back().text, "Please remove sample trap");
    EXPECT_EQ(panel.dialogs.boxes().back().kind, BoxKind::Information);
    EXPECT_TRUE(form().endOfSeq());
    EXPECT_TRUE(form().ready());
    EXPECT_FALSE(form().Abort1->isEnabled());
    EXPECT_TRUE(form().stayOnTop()) << "stay-on-top comes back after the prompt";

    // Taking the trap out after its run aborts nothing; the next one starts the next run.
    panel.detector.setTrapInserted(false);
    // Longer than one 9.9 s poll period, so the panel gets a report without the trap before the
    // next insertion.
    panel.run(seconds(12));
    EXPECT_FALSE(form().sampleIn());
    const double secondAt = panel.seconds();
    insertTrap();
    // insertTrap() returns as soon as the run has started, so only the two opening commands have
    // been sent by now.
    EXPECT_EQ(runCommandsSince(secondAt), (std::vector<std::string>{"!HE9", "!H0L"}));
}

TEST_F(TrapRun, ATrapPulledWhileHeatingAbortsTheControllerOnce) {
    openComms();
    insertTrap();
    panel.run(seconds(5));
    const double pulledAt = panel.seconds();
    panel.detector.setTrapInserted(false);
    // The panel learns of the removal from a later status report, so the light goes out some time
    // after the trap is pulled.
    runUntil([&] { return !form().pdsLighttHeat->lit(); });

    EXPECT_FALSE(form().sampleIn());
    // The same three commands that end a complete run, each once; a second abort would lengthen
    // the list.
    EXPECT_EQ(runCommandsSince(pulledAt), (std::vector<std::string>{"!H0C", "!H2L", "!H30"}));
    EXPECT_LT(panel.controller.setPoint(), 41.0) << "the heater was not sent back to set point 2";
}

TEST_F(TrapRun, AbortTellsTheDetectorFirstThenCoolsDown) {
    openComms();
    insertTrap();
    panel.run(seconds(5));
    const double abortAt = panel.seconds();
    form().Abort1->trigger();
    EXPECT_TRUE(form().aborted());
    runUntil([&] { return !form().pdsLighttHeat->lit(); });
    // Compared with a pulled trap, the operator's abort puts "!H1H" and "!H1L" in front, and the
    // usual three closing commands follow.
    EXPECT_EQ(runCommandsSince(abortAt),
              (std::vector<std::string>{"!H1H", "!H1L", "!H0C", "!H2L", "!H30"}));
}

TEST_F(TrapRun, TheWindowRefusesToCloseDuringARunAndSaysWhy) {
    openComms();
    insertTrap();
    // Clears earlier boxes so that the refusal must be the one message recorded.
    panel.dialogs.clear();
    form().Exit1->trigger();
    EXPECT_TRUE(form().isVisible());
    EXPECT_EQ(panel.dialogs.texts(), std::vector<std::string>{"Please wait. Instrument in use"});
}

// How long the wait dialog stood, in seconds.
double waitDialogSeconds(const RecordingDialogs& dialogs) {
    // Callers check first that a dialog was recorded, because at(0) throws on an empty list.
    const RecordingDialogs::Modal& wait = dialogs.modals().at(0);
    return std::chrono::duration<double>(wait.closed - wait.opened).count();
}

TEST_F(TrapRun, AHeaterThatNeverGetsToStandbyEndsTheWaitAfterItsTimeLimit) {
    // A heater that stops at 30 degrees cannot reach the standby of 40, so nothing but the time
    // limit can end the wait.
    panel.controller.setHeaterLimit(30.0);
    form().OpenCOM1->trigger();
    ASSERT_EQ(panel.dialogs.modals().size(), 1u);
    // A tick is 55 ms, as in the poll's 180 ticks for 9.9 s, so 1080 ticks make 59.4 s.
    EXPECT_NEAR(waitDialogSeconds(panel.dialogs), 59.4, 0.1) << "1080 ticks";
    EXPECT_FALSE(form().ready());
    EXPECT_TRUE(form().OpenCOM1->isEnabled()) << "Open Comms serves as the retry";
    EXPECT_FALSE(form().CloseComms1->isEnabled());
    EXPECT_TRUE(form().ResetParameters1->isEnabled());
}

TEST_F(TrapRun, AControllerThatCannotBeLockedCutsTheWaitShort) {
    panel.controller.setSilent(true);
    form().OpenCOM1->trigger();
    ASSERT_EQ(panel.dialogs.modals().size(), 1u);
    // A silent controller cannot confirm the lock, and that failure has to end the dialog before
    // the 59.4 s limit would.
    EXPECT_LT(waitDialogSeconds(panel.dialogs), 59.4) << "the keypad-lock failure waits it out";
    EXPECT_FALSE(form().ready());
    EXPECT_TRUE(form().OpenCOM1->isEnabled());
}

TEST_F(TrapRun, OpenCommsWithoutTheGasesExplainsAndOpensNothing) {
    panel.detector.setArgon(false);
    // Waits past one poll period so that the panel has heard of the missing argon before the menu
    // entry is used.
    panel.run(seconds(11));
    form().OpenCOM1->trigger();
    EXPECT_EQ(panel.dialogs.texts(),
              std::vector<std::string>{"Please make sure Argon and Air is present"});
    EXPECT_TRUE(panel.dialogs.modals().empty());
    EXPECT_FALSE(form().Cal33001->Active);
}

TEST_F(TrapRun, ATuneAtSetPointOneAnnouncesItselfAndEndsWithItsMessage) {
    // The tune itself takes 20 s, but the later wait allows 15 minutes because the operation also
    // involves changes of temperature.
    panel.controller.setTuneDuration(seconds(20));
    openComms();
    const double tuneAt = panel.seconds();
    form().SP11->trigger();
    EXPECT_TRUE(form().tuning());
    runUntil([&] { return !form().tuning(); }, std::chrono::minutes(15));
    EXPECT_EQ(runCommandsSince(tuneAt).front(), "!HE8");
    panel.run(seconds(1));
    ASSERT_FALSE(panel.dialogs.boxes().empty());
    EXPECT_EQ(panel.dialogs.boxes().back().text, "Tunning has been completed");
    EXPECT_EQ(form().tuningType(), 0);
}

TEST_F(TrapRun, CloseCommsTellsTheDetectorAndClosesTheControllerLine) {
    openComms();
    const double closeAt = panel.seconds();
    form().CloseComms1->trigger();
    EXPECT_EQ(runCommandsSince(closeAt), std::vector<std::string>{"!H00"});
    EXPECT_TRUE(form().OpenCOM1->isEnabled());
    EXPECT_FALSE(form().CloseComms1->isEnabled());
}

TEST_F(TrapRun, ATrapAlreadyInWhenTheControllerIsReadyStartsOnTheFourthReportAfterIt) {
    panel.detector.setTrapInserted(true);
    // Long enough for the count to pass four while no controller is ready, which must not start a
    // run.
    panel.run(seconds(30));
    EXPECT_GT(form().okCounter(), 4);
    openComms();
    EXPECT_EQ(form().okCounter(), 0) << "ready counts the trap afresh";
    EXPECT_FALSE(form().sampleIn());
    // 40 s just covers four poll periods of 9.9 s, or 39.6 s, counted from the reset at ready.
    for (int wait = 0; wait < 40 && !form().sampleIn(); ++wait) panel.run(seconds(1));
    EXPECT_TRUE(form().sampleIn());
    EXPECT_EQ(form().okCounter(), 4);
}

TEST_F(TrapRun, CleanRunsAgainAtOnceWithTheTrapStillInAndExplainsOtherwise) {
    // A QAction that has been disabled ignores trigger(), so the entry is enabled by hand to reach
    // its own check for a trap.
    form().Clean1->setEnabled(true);
    form().Clean1->trigger();
    EXPECT_EQ(panel.dialogs.texts(), std::vector<std::string>{"Please insert sample trap"});

    openComms();
    insertTrap();
    runUntil([&] { return form().endOfSeq(); });
    panel.run(seconds(1));
    const double cleanAt = panel.seconds();
    form().Clean1->trigger();
    // Checked straight after the trigger: a clean with the trap still in does not wait for four
    // fresh reports as an insertion does.
    EXPECT_TRUE(form().pdsLighttHeat->lit());
    EXPECT_EQ(runCommandsSince(cleanAt), (std::vector<std::string>{"!HE9", "!H0L"}));

    // The second run has to be over before the argon is removed, or the message would concern the
    // run in progress and not the gases.
    form().Abort1->trigger();
    runUntil([&] { return !form().pdsLighttHeat->lit(); });
    panel.run(seconds(1));
    panel.detector.setArgon(false);
    panel.run(seconds(11));
    panel.dialogs.clear();
    form().Clean1->trigger();
    EXPECT_EQ(panel.dialogs.texts(),
              std::vector<std::string>{"Please make sure Argon and Air is present"});
}

TEST_F(TrapRun, AfterItsRunAMarkedTrapKeepsTheWindowOpenWithTheHotTrapWarning) {
    openComms();
    insertTrap();
    runUntil([&] { return form().endOfSeq(); });
    panel.run(seconds(1));
    panel.dialogs.clear();
    // The run is finished but its trap is still in, so the exit is refused with another text than
    // during a run, and as a warning.
    form().Exit1->trigger();
    EXPECT_TRUE(form().isVisible());
    EXPECT_EQ(panel.dialogs.texts(),
              std::vector<std::string>{"Please remove sample trap\r\nSample Trap may be hot"});
    EXPECT_EQ(panel.dialogs.boxes().back().kind, BoxKind::Warning);
}

TEST_F(TrapRun, AHotStandbyIsAnnouncedWithH28AndEndsWithTheHotTrapWarning) {
    // Has to be set before openComms(), whose set-up sends this value to the controller. With 60
    // in place of 40 the closing command becomes "!H28" and the prompt gains its second line.
    form().Cal33001->setPoint2 = 60.0f;
    openComms();
    const double insertedAt = panel.seconds();
    insertTrap();
    runUntil([&] { return form().endOfSeq(); });
    panel.run(seconds(1));
    EXPECT_EQ(runCommandsSince(insertedAt).back(), "!H28");
    EXPECT_EQ(panel.dialogs.boxes().back().text,
              "Please remove sample trap\r\nSample Trap may be hot");
    EXPECT_EQ(panel.dialogs.boxes().back().kind, BoxKind::Warning);
}

TEST_F(TrapRun, UseTesqCannotBeSwitchedOffDuringARunButOutsideOneItClosesTheLine) {
    openComms();
    insertTrap();
    panel.dialogs.clear();
    // Triggering a checkable action flips its tick at once, so the refusal must put the tick back
    // and leave the taller window as it was.
    form().UseCal33001->trigger();
    EXPECT_TRUE(form().UseCal33001->isChecked());
    EXPECT_EQ(form().clientHeight(), 509);
    EXPECT_EQ(panel.dialogs.texts(), std::vector<std::string>{"Please wait. Instrument in use"});

    form().Abort1->trigger();
    runUntil([&] { return form().endOfSeq(); });
    panel.run(seconds(1));
    // The trap is taken out and a poll period allowed to pass, so that neither a run nor a trap
    // still in stands in the way of switching off.
    panel.detector.setTrapInserted(false);
    panel.run(seconds(12));
    const double offAt = panel.seconds();
    form().UseCal33001->trigger();
    EXPECT_FALSE(form().UseCal33001->isChecked());
    EXPECT_EQ(form().clientHeight(), 405);
    EXPECT_EQ(runCommandsSince(offAt), std::vector<std::string>{"!H00"});
    EXPECT_FALSE(form().Cal33001->Active);
    EXPECT_TRUE(form().OpenCOM1->isEnabled());
}

TEST_F(TrapRun, TheIdleTimeOutStopsRunsUntilIdleSetsTheControllerUpAgain) {
    openComms();
    const double readyAt = panel.seconds();
    runUntil([&] { return form().Idle1->isChecked(); }, std::chrono::minutes(70));
    // 64800 ticks of 55 ms are 3564 s, or 59.4 minutes; the 70 minute limit above leaves room to
    // notice a late time-out.
    EXPECT_NEAR(panel.seconds() - readyAt, 59.4 * 60, 30.0) << "64800 ticks after ready";
    EXPECT_FALSE(form().ready());
    EXPECT_TRUE(form().Idle1->isEnabled());
    EXPECT_FALSE(form().Tune1->isEnabled());
    EXPECT_EQ(runCommandsSince(readyAt), std::vector<std::string>{"!H00"});

    form().Idle1->trigger();
    EXPECT_TRUE(form().ready());
    EXPECT_FALSE(form().Idle1->isChecked());
    EXPECT_FALSE(form().Idle1->isEnabled());
    // One wait dialog came from Open Comms and the second from Idle, which shows that Idle repeats
    // the set-up.
    EXPECT_EQ(panel.dialogs.modals().size(), 2u);
}

TEST_F(TrapRun, ReadyAfterTheTimeLimitStillLetsATrapStartARun) {
    // The 20 degrees to go take about 67 s at this rate, a little more than the 59.4 s the dialog
    // waits, so ready comes after the dialog has gone.
    panel.controller.setHeatingRate(0.3);  // 20 to 40 degrees takes over a minute
    form().OpenCOM1->trigger();
    EXPECT_FALSE(form().ready());
    runUntil([&] { return form().ready(); });
    EXPECT_TRUE(form().ready());
    EXPECT_TRUE(form().OpenCOM1->isEnabled()) << "the menu stays as the time limit left it";
    insertTrap();
}

// The controller's adapter pulled before "Reset Parameters" or at any time while it writes (its
// last waits, when the poll has resumed, among them): the failure is shown once, the menus are
// those of a closed link (no tune on a line that is not there), and "Open Comms" reconnects.
class ResetParametersOnALostLine : public TrapRun, public ::testing::WithParamInterface<int> {};

TEST_P(ResetParametersOnALostLine, LeavesTheMenusOfAClosedLink) {
    openComms();
    panel.dialogs.clear();
    const Duration pulledAfter = milliseconds(GetParam());
    if (pulledAfter == Duration::zero()) {
        panel.hub.unplug(2);
    } else {
        // The timer is armed before the menu entry is triggered, since the writes run inside that
        // call and the line has to vanish in the middle of them.
        panel.runtime.startTimer(pulledAfter, [this] { panel.hub.unplug(2); });
    }
    form().ResetParameters1->trigger();
    panel.run(seconds(2));
    // The exact list also rules out a second box, whether from a later write or from the resumed
    // poll.
    EXPECT_EQ(panel.dialogs.texts(),
              std::vector<std::string>{"The serial device SIM2 is no longer available"});
    EXPECT_TRUE(form().OpenCOM1->isEnabled());
    for (QAction* entry : {form().CloseComms1, form().ReadSetpoint1, form().ReadTemperature1,
                           form().ResetParameters1, form().Tune1, form().Clean1}) {
        EXPECT_FALSE(entry->isEnabled()) << entry->objectName().toStdString();
    }
    panel.hub.connect(2, panel.controller);
    // Plugging the same controller in again and reaching ready shows that the failure left nothing
    // behind that blocks a new connection.
    openComms();
}

// The end of the range is excluded: the delays run from 0 to 19500 ms in steps of 500, which makes
// 40 cases.
INSTANTIATE_TEST_SUITE_P(AtOnceOrWhileItWrites, ResetParametersOnALostLine,
                         ::testing::Range(0, 20000, 500));

TEST_F(TrapRun, AHeaterThatCannotReachSetPointOneWarnsOnceAndTheRunGoesOn) {
    openComms();
    // Lowered after the set-up, and still above the standby of 40: 300 degrees stops the heater
    // short of 450, so the fault shows up during the run.
    panel.controller.setHeaterLimit(300.0);
    insertTrap();
    runUntil([&] { return !panel.dialogs.boxes().empty(); }, std::chrono::minutes(12));
    EXPECT_EQ(panel.dialogs.texts(), std::vector<std::string>{"Please check the heating coil"});
    EXPECT_EQ(panel.dialogs.boxes().back().kind, BoxKind::Warning);
    EXPECT_TRUE(form().sampleIn());
    EXPECT_TRUE(form().pdsLighttHeat->lit());
}

TEST_F(TrapRun, AnAbortedTuneAtStandbyColdEndsWithH00AndItsMessageThenTheNextOneCompletes) {
    panel.controller.setTuneDuration(seconds(30));
    openComms();
    const double tuneAt = panel.seconds();
    form().SP21->trigger();
    // Well inside the 30 s tune, so the abort meets a tune still in progress.
    panel.run(seconds(5));
    form().Abort1->trigger();
    runUntil([&] { return !form().tuning(); });
    panel.run(seconds(1));
    EXPECT_EQ(panel.dialogs.boxes().back().text, "Tunning has been aborted");
    const std::vector<std::string> sent = runCommandsSince(tuneAt);
    ASSERT_FALSE(sent.empty());
    // A tune at set point 1 opens with "!HE8"; here the first command is already the closing
    // "!H00", so nothing was sent at the start.
    EXPECT_EQ(sent.front(), "!H00") << "no command at the start of a set point 2 tune";

    // Repeating the tune to its end shows that the earlier abort is not carried over into the next
    // one.
    form().SP21->trigger();
    runUntil([&] { return !form().tuning(); }, std::chrono::minutes(15));
    panel.run(seconds(1));
    EXPECT_EQ(panel.dialogs.boxes().back().text, "Tunning has been completed");
}

TEST_F(TrapRun, TuningNeedsTheTrapOutAndTheGases) {
    panel.detector.setTrapInserted(true);
    panel.detector.setArgon(false);
    panel.run(seconds(11));
    // Trap and gases are both wrong at this point, and the trap message alone is expected; the
    // gases are reported on the second try, once the trap is out.
    form().SP11->trigger();
    panel.detector.setTrapInserted(false);
    panel.run(seconds(11));
    form().SP11->trigger();
    EXPECT_EQ(panel.dialogs.texts(),
              (std::vector<std::string>{"Please remove sample trap",
                                        "Please make sure Argon and Air is present"}));
    EXPECT_FALSE(form().tuning());
}

}  // namespace
}  // namespace kyrno::testing
