// The heater is left at set point 2 and no run flag outlives its run, whatever order events come
// in: the program ended mid-run, the controller's line lost mid-run or mid-tune, a run aborted
// while its set point is still being written, and each run's one outcome in the record.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QTest>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "Cal3300.h"
#include "InitialisingDlg.h"
#include "PanelHarness.h"
#include "StatusLight.h"

namespace kyrno::testing {
namespace {

using namespace std::chrono_literals;

constexpr std::uint16_t kSetPointRegister = 127;
constexpr std::uint16_t kSetPoint1 = 4500;
constexpr std::uint16_t kSetPoint2 = 400;

// The accessory in use with a 10 s soak, the controller ready; the window ends the program as
// the real one does: once it agrees to close, every wait still in progress is abandoned.
struct Rig {
    // The window made and shown, its controller link not yet opened.
    void start() {
        panel.writeConfig(
            "[Kyrno]\r\nComPort=1\r\nUseCal3300=1\r\n[CAL3300]\r\nComPort=2\r\nTime=10\r\n");
        panel.dialogs.setCloseAfter(milliseconds(300));
        panel.controller.setTuneDuration(seconds(60));
        panel.start();
        QObject::connect(panel.form.get(), &TMivraForm::closed, [this] {
            closedAt = panel.runtime.now();
            panel.runtime.abandonWaits();
        });
        panel.run(seconds(5));
    }
    void open() {
        start();
        form().OpenCOM1->trigger();
        ASSERT_TRUE(form().ready());
    }

    TMivraForm& form() { return *panel.form; }

    // Runs virtual time until the condition holds or the program has ended.
    void runUntil(const std::function<bool()>& done, Duration limit = 15min) {
        const TimePoint end = panel.runtime.now() + limit;
        try {
            while (!done() && !closedAt && panel.runtime.now() < end) panel.run(100ms);
        } catch (const WaitsAbandoned&) {
        }
    }
    void startTrapRun() {
        panel.detector.setTrapInserted(true);
        runUntil([&] { return form().pdsLighttHeat->lit(); }, 60s);
        ASSERT_TRUE(form().pdsLighttHeat->lit()) << "no run started";
    }
    void heatFor(Duration length) {
        const TimePoint end = panel.runtime.now() + length;
        runUntil([&] { return panel.runtime.now() >= end; });
    }
    // The set points the heater was sent, in order, from the given request on.
    std::vector<std::uint16_t> setPointsSent(std::size_t from = 0) const {
        std::vector<std::uint16_t> sent;
        const auto& requests = panel.controller.requests();
        for (std::size_t i = from; i < requests.size(); ++i) {
            if (requests[i].function == 6 && requests[i].number == kSetPointRegister) {
                sent.push_back(requests[i].data);
            }
        }
        return sent;
    }
    // The record's lines of one event, as "event,detail".
    std::vector<std::string> recorded(const QString& event) const {
        QFile file(panel.folder.filePath("run-records/2031-03-04.csv"));
        std::vector<std::string> found;
        if (!file.open(QIODevice::ReadOnly)) return found;
        for (const QByteArray& line : file.readAll().split('\n')) {
            const QList<QByteArray> fields = line.trimmed().split(',');
            if (fields.size() == 7 && fields[2] == event.toUtf8()) {
                found.push_back((fields[2] + "," + fields[6]).toStdString());
            }
        }
        return found;
    }
    // Nothing of a run is left: the window may close and a new run may start.
    void expectNoRunLeft() {
        EXPECT_FALSE(form().sampleIn());
        EXPECT_FALSE(form().tuning());
        EXPECT_FALSE(form().pdsLighttHeat->lit());
        EXPECT_FALSE(form().ApdsLightSTime->lit());
        EXPECT_FALSE(form().Abort1->isEnabled());
    }

    PanelHarness panel;
    std::optional<TimePoint> closedAt;
};

class RunSafety : public ::testing::Test, public Rig {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(open()); }
};

// A termination request (a shutdown, a logout) while the heater works: the run is aborted as
// "Abort" does, the program ends once the heater has taken set point 2, within 15 s.
struct Ending {
    const char* name;
    std::function<void(Rig&)> reach;
    // The detector hears the run's abort.
    bool detectorAborted;
};

class EndingTheProgram : public RunSafety, public ::testing::WithParamInterface<Ending> {};

TEST_P(EndingTheProgram, LeavesTheHeaterAtSetPointTwoWithinFifteenSeconds) {
    GetParam().reach(*this);
    ASSERT_FALSE(closedAt);
    const std::size_t requestsBefore = panel.controller.requests().size();
    const double endedAt = panel.seconds();
    const TimePoint requested = panel.runtime.now();
    form().endProgram();
    runUntil([] { return false; }, 20s);

    ASSERT_TRUE(closedAt) << "the program did not end";
    EXPECT_LE(*closedAt - requested, 15s);
    EXPECT_EQ(setPointsSent(requestsBefore), std::vector<std::uint16_t>{kSetPoint2});
    EXPECT_DOUBLE_EQ(panel.controller.setPoint(), 40.0);
    EXPECT_FALSE(panel.controller.tuning()) << "the controller was left tuning";
    EXPECT_FALSE(panel.controller.keypadLocked());
    const std::vector<std::string> sent = panel.commandTexts(1, endedAt);
    const bool aborted = std::find(sent.begin(), sent.end(), "!H1H") != sent.end();
    EXPECT_EQ(aborted, GetParam().detectorAborted);
    panel.runtime.dispatcher().run([this] { form().FormDestroy(); });
    EXPECT_EQ(recorded("abort"), std::vector<std::string>{"abort,program ended"});
    EXPECT_EQ(recorded("run end"), std::vector<std::string>{"run end,program ended"});
    EXPECT_EQ(recorded("close"), std::vector<std::string>{"close,program ended"});
}

INSTANTIATE_TEST_SUITE_P(WhileTheHeaterWorks, EndingTheProgram,
                         ::testing::Values(Ending{"trap run heating",
                                                  [](Rig& t) {
                                                      t.startTrapRun();
                                                      t.heatFor(20s);
                                                  },
                                                  true},
                                           Ending{"tune at set point 1",
                                                  [](Rig& t) {
                                                      t.form().SP11->trigger();
                                                      t.heatFor(20s);
                                                  },
                                                  false},
                                           Ending{"tune at set point 2 tuning",
                                                  [](Rig& t) {
                                                      t.form().SP21->trigger();
                                                      t.heatFor(30s);
                                                      ASSERT_TRUE(t.panel.controller.tuning());
                                                  },
                                                  false}),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

TEST(RunSafetyCases, EndingWithTheControllerOutOfReachOrASecondRequestIsAtOnce) {
    struct Case {
        const char* name;
        std::function<void(Rig&)> before;
    };
    const std::vector<Case> cases = {
        {"controller unplugged", [](Rig& t) { t.panel.hub.unplug(2); }},
        {"second request", [](Rig& t) { t.form().endProgram(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig fresh;
        ASSERT_NO_FATAL_FAILURE(fresh.open());
        fresh.startTrapRun();
        fresh.heatFor(20s);
        c.before(fresh);
        const TimePoint requested = fresh.panel.runtime.now();
        fresh.form().endProgram();
        ASSERT_TRUE(fresh.closedAt);
        EXPECT_EQ(*fresh.closedAt, requested) << "the end waited";
    }
}

// A termination while the close query's box is up, the controller refusing the abort's set point
// 2: the program still ends within 15 s, though the close request is still on the stack.
TEST_F(RunSafety, EndingDuringTheCloseQueryTakesAtMostFifteenSeconds) {
    startTrapRun();
    heatFor(5s);
    panel.controller.setExceptionReplies(true);  // the abort's write takes all its tries
    panel.dialogs.setCloseAfter(10min);
    TimePoint requestedAt;
    panel.runtime.startTimer(1s, [&] {
        requestedAt = panel.runtime.now();
        panel.dialogs.abandon();
        form().endProgram();
    });
    try {
        form().close();
    } catch (const WaitsAbandoned&) {
    }
    runUntil([&] { return closedAt.has_value(); }, 1min);
    ASSERT_TRUE(closedAt);
    EXPECT_LE(*closedAt - requestedAt, 15s + 100ms);
}

// Asked to close while the heater works (its close box, "Exit" or Ctrl+Q), the window stays and
// its box says what to do.
TEST(RunSafetyCases, ACloseRefusedDuringARunOrTuneSaysToAbortFirst) {
    const std::pair<const char*, std::function<void(Rig&)>> reaching[] = {
        {"trap run", [](Rig& rig) { rig.startTrapRun(); }},
        {"tune", [](Rig& rig) { rig.form().SP11->trigger(); }},
    };
    const std::pair<const char*, std::function<void(TMivraForm&)>> asking[] = {
        {"close box", [](TMivraForm& form) { form.close(); }},
        {"Ctrl+Q",
         [](TMivraForm& form) {
             form.activateWindow();
             ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
             QTest::keyClick(form.windowHandle(), Qt::Key_Q, Qt::ControlModifier);
         }},
    };
    for (const auto& [what, reach] : reaching) {
        for (const auto& [how, ask] : asking) {
            SCOPED_TRACE(std::string(what) + ", " + how);
            Rig rig;
            ASSERT_NO_FATAL_FAILURE(rig.open());
            reach(rig);
            rig.heatFor(2s);
            rig.panel.dialogs.clear();
            ask(rig.form());
            ASSERT_EQ(rig.panel.dialogs.boxes().size(), 1u);
            EXPECT_EQ(rig.panel.dialogs.boxes()[0].text, "Please wait. Instrument in use");
            EXPECT_EQ(rig.panel.dialogs.boxes()[0].informativeText,
                      "Use Abort in the controller panel's menu to stop the run first.");
            EXPECT_FALSE(rig.closedAt);
            EXPECT_TRUE(rig.form().isVisible());
        }
    }
}

TEST_F(RunSafety, EndingWhileTheTrapCoolsWaitsForNothing) {
    startTrapRun();
    runUntil([&] { return form().aborted(); });  // the soak is over, set point 2 written
    heatFor(10s);
    const TimePoint requested = panel.runtime.now();
    form().endProgram();
    runUntil([] { return false; }, 1s);
    ASSERT_TRUE(closedAt);
    EXPECT_LE(*closedAt - requested, 200ms);
    EXPECT_DOUBLE_EQ(panel.controller.setPoint(), 40.0);
}

// The controller's adapter pulled out while the heater works: the run ends there, as aborted.
TEST(RunSafetyCases, ALostControllerLineEndsTheRunOrTuneAndLeavesNothingBehind) {
    struct Case {
        const char* name;
        std::function<void(Rig&)> start;
    };
    const std::vector<Case> cases = {
        {"trap run heating", [](Rig& t) { t.startTrapRun(); }},
        {"tune at set point 1", [](Rig& t) { t.form().SP11->trigger(); }},
        {"tune at set point 2", [](Rig& t) { t.form().SP21->trigger(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig fresh;
        ASSERT_NO_FATAL_FAILURE(fresh.open());
        c.start(fresh);
        fresh.heatFor(20s);
        fresh.panel.dialogs.clear();
        fresh.panel.hub.unplug(2);
        fresh.heatFor(5s);

        fresh.expectNoRunLeft();
        EXPECT_TRUE(fresh.form().OpenCOM1->isEnabled());
        EXPECT_EQ(fresh.form().Cal33001->Caption(), "ErrC");
        EXPECT_EQ(fresh.panel.dialogs.texts(),
                  std::vector<std::string>{"The serial device SIM2 is no longer available"});
        EXPECT_EQ(fresh.recorded("run end"), std::vector<std::string>{"run end,line lost"});
        fresh.form().close();
        EXPECT_TRUE(fresh.closedAt) << "the window refused to close";
    }
}

// A silence stops the controller's poll ("ErrC"); the adapter pulled after it is found all the
// same, as the device goes: the run ends as line lost and "Open Comms" takes the line up again.
TEST_F(RunSafety, AnAdapterPulledWhileThePollIsStoppedIsFoundLost) {
    startTrapRun();
    heatFor(5s);
    panel.controller.setSilent(true);
    heatFor(5s);
    ASSERT_EQ(form().Cal33001->Caption(), "ErrC");
    panel.controller.setSilent(false);
    panel.dialogs.clear();
    panel.hub.unplug(2);
    heatFor(2s);

    expectNoRunLeft();
    EXPECT_TRUE(form().OpenCOM1->isEnabled());
    EXPECT_EQ(recorded("run end"), std::vector<std::string>{"run end,line lost"});
    EXPECT_EQ(panel.dialogs.texts(),
              std::vector<std::string>{"The serial device SIM2 is no longer available"});
    panel.hub.connect(2, panel.controller);
    form().OpenCOM1->trigger();
    EXPECT_TRUE(form().ready());
}

// A second click on a tune entry while the first still tells the detector: one tune, one run.
TEST_F(RunSafety, ATuneClickedTwiceStartsOneTune) {
    panel.runtime.startTimer(200ms, [this] { form().SP11->trigger(); });
    form().SP11->trigger();
    runUntil([&] { return !form().tuning(); });
    EXPECT_EQ(recorded("run start"), std::vector<std::string>{"run start,tune SP1"});
    EXPECT_EQ(recorded("run end"), std::vector<std::string>{"run end,completed"});
}

// A tune at set point 1 whose announcement the detector cannot take (its port closed, the port
// dialog declined) still starts, and ends: no tune state is left half made.
TEST_F(RunSafety, ATuneStartsWhenTheDetectorCannotBeToldOfIt) {
    form().port().close();
    form().port().setPortNumber(0);
    panel.dialogs.clear();
    form().SP11->trigger();
    EXPECT_TRUE(form().tuning());
    EXPECT_EQ(setPointsSent().back(), kSetPoint1);
    EXPECT_EQ(panel.dialogs.texts(), std::vector<std::string>{"No serial port was chosen"});
    runUntil([&] { return !form().tuning(); });
    EXPECT_EQ(recorded("run end"), std::vector<std::string>{"run end,completed (detector lost)"});
    EXPECT_DOUBLE_EQ(panel.controller.setPoint(), 40.0);
}

// "Abort" while a tune at set point 1 is still being announced to the detector, and a box the
// operator leaves open keeps that announcement's wait going while the abort's set point 2 goes
// out: the tune ends there, and set point 1 never follows.
TEST_F(RunSafety, ATuneAbortedWhileTheDetectorIsToldSendsNoSetPointOne) {
    const std::size_t before = panel.controller.requests().size();
    panel.dialogs.setCloseAfter(20s);
    panel.runtime.startTimer(100ms, [this] {
        form().Abort1->trigger();
        form().UseCal33001->trigger();  // refused with a box, while the tune is on
    });
    form().SP11->trigger();
    runUntil([&] { return !form().tuning(); });
    heatFor(1min);
    EXPECT_EQ(setPointsSent(before), std::vector<std::uint16_t>{kSetPoint2});
    EXPECT_EQ(recorded("run end"), std::vector<std::string>{"run end,aborted by the operator"});
    EXPECT_DOUBLE_EQ(panel.controller.setPoint(), 40.0);
    EXPECT_FALSE(form().pdsLighttHeat->lit());
}

// The trap pulled while "Abort" still tells the detector ("!H1H", "!H1L", paced), and the status
// poll's reply comes in that wait: the heating was over before the first command went out, so
// the pull stops nothing a second time and the run ends as the operator's abort.
TEST_F(RunSafety, ATrapPulledWhileTheAbortIsToldStopsNothingMore) {
    startTrapRun();
    heatFor(10s);
    // The status poll's last query: one no command came just before.
    const std::vector<PanelHarness::SeenCommand> sent = panel.commandsAt(1);
    double lastPoll = 0;
    for (std::size_t i = 1; i < sent.size(); ++i) {
        if (sent[i].text == "?A" && sent[i].at - sent[i - 1].at > 0.6) lastPoll = sent[i].at;
    }
    double nextPoll = lastPoll + 9.9;
    while (nextPoll - panel.seconds() < 1.0) nextPoll += 9.9;
    const auto until = [this](double at) {
        return std::chrono::duration_cast<Duration>(
            std::chrono::duration<double>(at - panel.seconds()));
    };
    panel.runtime.startTimer(until(nextPoll - 0.3),
                             [this] { panel.detector.setTrapInserted(false); });
    panel.runtime.startTimer(until(nextPoll - 0.25), [this] { form().Abort1->trigger(); });
    runUntil([&] { return form().endOfSeq(); });
    EXPECT_EQ(recorded("abort"), std::vector<std::string>{"abort,operator"});
    EXPECT_EQ(recorded("run end"), std::vector<std::string>{"run end,aborted by the operator"});
}

// A tune chosen while the ready report's status query is still paced goes on: the report, once
// its query is out, does not end it.
TEST(RunSafetyCases, ATuneChosenDuringTheReadyReportsQueryGoesOn) {
    Rig rig;
    rig.start();
    bool chosen = false;
    std::function<void()> watch = [&] {
        if (rig.form().Cal33001->phase() == Cal3300Phase::Standby && !rig.form().ready()) {
            chosen = true;
            rig.form().SP21->trigger();
            return;
        }
        rig.panel.runtime.startTimer(10ms, watch);
    };
    rig.panel.runtime.startTimer(10ms, watch);
    rig.form().OpenCOM1->trigger();
    ASSERT_TRUE(chosen);
    EXPECT_TRUE(rig.form().tuning());
    rig.runUntil([&] { return !rig.form().tuning(); }, 10min);
    EXPECT_EQ(rig.recorded("run end"), std::vector<std::string>{"run end,completed"});
    EXPECT_EQ(rig.recorded("end of analysis").size(), 1u);
}

// A trap put in while "Reset Parameters" holds the controller's keypad is seen four times during
// its writes: it starts its run once they are over, not only after it was taken out and put in.
TEST_F(RunSafety, ATrapCountedInDuringResetParametersStartsItsRunAfterIt) {
    panel.detector.setTrapInserted(true);
    runUntil([&] { return form().okCounter() == 3; }, 60s);
    ASSERT_EQ(form().okCounter(), 3);
    const double resetAt = panel.seconds();
    form().ResetParameters1->trigger();  // returns after its writes, about 20 s on
    ASSERT_GT(panel.seconds() - resetAt, 10.0) << "a status reply came during the writes";
    ASSERT_FALSE(form().sampleIn());
    runUntil([&] { return form().sampleIn(); }, 45s);
    EXPECT_TRUE(form().sampleIn()) << "seen " << form().okCounter() << " times, no run";
}

// "Reset Parameters" clicked again while its writes still go on is refused: the two would lock
// and unlock the keypad under each other.
TEST_F(RunSafety, ResetParametersClickedAgainWhileItWritesIsRefused) {
    const std::size_t before = panel.controller.requests().size();
    panel.dialogs.clear();
    panel.runtime.startTimer(4s, [this] { form().ResetParameters1->trigger(); });
    form().ResetParameters1->trigger();
    heatFor(30s);
    EXPECT_EQ(panel.dialogs.texts(), std::vector<std::string>{"Please wait. Instrument in use"});
    const auto& requests = panel.controller.requests();
    const auto locks = std::count_if(requests.begin() + static_cast<std::ptrdiff_t>(before),
                                     requests.end(), [](const Cal3300Sim::Request& r) {
                                         return r.function == 6 && r.number == 768 && r.data == 5;
                                     });
    EXPECT_EQ(locks, 2) << "the configuration's lock and the park-lock release's";
}

// "Close Comms" while a trap is being counted in: the status reply that completes the count comes
// during the detector's command wait, and no run starts on a link being closed.
TEST_F(RunSafety, NoRunStartsWhileTheLinkCloses) {
    panel.detector.setTrapInserted(true);
    runUntil([&] { return form().okCounter() == 3; }, 60s);
    ASSERT_EQ(form().okCounter(), 3);
    runUntil([&] { return false; }, 9s);  // the next status reply is close
    ASSERT_FALSE(form().sampleIn());
    form().CloseComms1->trigger();
    heatFor(1min);
    EXPECT_TRUE(recorded("run start").empty());
    EXPECT_FALSE(form().sampleIn());
    EXPECT_FALSE(form().pdsLighttHeat->lit());
    EXPECT_DOUBLE_EQ(panel.controller.setPoint(), 40.0);
    EXPECT_TRUE(form().OpenCOM1->isEnabled());
}

// A tune asked for while a trap run is still cooling down (its entry open, as after a set-up
// that timed out) is refused: one run at a time holds the heater.
TEST_F(RunSafety, NoTuneStartsBeforeATrapRunHasEnded) {
    startTrapRun();
    panel.detector.setTrapInserted(false);
    heatFor(3s);
    ASSERT_FALSE(form().endOfSeq());
    panel.dialogs.clear();
    form().Tune1->setEnabled(true);
    form().SP11->setEnabled(true);
    form().SP11->trigger();
    EXPECT_EQ(panel.dialogs.texts(), std::vector<std::string>{"Please wait. Instrument in use"});
    EXPECT_FALSE(form().tuning());
    runUntil([&] { return form().endOfSeq(); });
    EXPECT_EQ(recorded("run start"), std::vector<std::string>{"run start,trap"});
    EXPECT_EQ(recorded("run end"), std::vector<std::string>{"run end,trap removed"});
}

TEST_F(RunSafety, UseTesqStaysOnUntilATuneEndsAndTheTuneGoesOn) {
    form().SP11->trigger();
    heatFor(10s);
    form().UseCal33001->trigger();
    heatFor(1s);
    EXPECT_EQ(panel.dialogs.texts(), std::vector<std::string>{"Please wait. Instrument in use"});
    EXPECT_TRUE(form().UseCal33001->isChecked());
    EXPECT_TRUE(form().Cal33001->Active);
    runUntil([&] { return !form().tuning(); });
    EXPECT_EQ(panel.dialogs.texts().back(), "Tunning has been completed");
    EXPECT_DOUBLE_EQ(panel.controller.setPoint(), 40.0);
}

// The run is stopped while the ~7 s locked write of set point 1 is still under way. The abort's
// own locked write sends set point 2 inside it; nothing of the run goes out after that, nothing
// of it re-arms (no heating-time warning 9.9 minutes on), and the heater stays at set point 2.
TEST(RunSafetyCases, AnAbortDuringTheWriteOfSetPointOneWins) {
    struct Case {
        const char* name;
        std::function<void(Rig&)> abort;
    };
    const std::vector<Case> cases = {
        {"trap pulled", [](Rig& t) { t.panel.detector.setTrapInserted(false); }},
        {"Abort", [](Rig& t) { t.form().Abort1->trigger(); }},
        // The trap is still cool: a temperature read inside the abort's write ends the run there.
        {"Abort and a temperature read inside it",
         [](Rig& t) {
             t.panel.runtime.startTimer(2s, [&t] { t.form().ReadTemperature1->trigger(); });
             t.form().Abort1->trigger();
         }},
    };
    for (const Case& c : cases) {
        for (const Duration into : {500ms, 2500ms, 4500ms, 6000ms}) {
            SCOPED_TRACE(std::string(c.name) + " after " +
                         std::to_string(duration_cast<milliseconds>(into).count()) + " ms");
            Rig fresh;
            ASSERT_NO_FATAL_FAILURE(fresh.open());
            const std::size_t requestsBefore = fresh.panel.controller.requests().size();
            QObject::connect(fresh.panel.form.get(), &TMivraForm::runEvent,
                             [&](const QDateTime&, int, RunEvent event) {
                                 if (event != RunEvent::RunStart) return;
                                 fresh.panel.runtime.startTimer(into, [&] { c.abort(fresh); });
                             });
            fresh.panel.detector.setTrapInserted(true);
            fresh.runUntil([&] { return fresh.form().sampleIn(); }, 60s);
            fresh.panel.detector.setTrapInserted(false);
            fresh.heatFor(12min);

            const std::vector<std::uint16_t> sent = fresh.setPointsSent(requestsBefore);
            ASSERT_FALSE(sent.empty());
            EXPECT_EQ(sent.back(), kSetPoint2) << ::testing::PrintToString(sent);
            const auto firstStandby = std::find(sent.begin(), sent.end(), kSetPoint2);
            EXPECT_EQ(std::find(firstStandby, sent.end(), kSetPoint1), sent.end())
                << "set point 1 after the abort: " << ::testing::PrintToString(sent);
            EXPECT_DOUBLE_EQ(fresh.panel.controller.setPoint(), 40.0);
            EXPECT_LT(fresh.panel.controller.temperature(), 41.0);
            // The aborted run ends as any run does; no heating-time warning follows.
            EXPECT_EQ(fresh.panel.dialogs.texts(),
                      std::vector<std::string>{"Please remove sample trap"});
            fresh.expectNoRunLeft();
            EXPECT_FALSE(fresh.panel.controller.keypadLocked());
        }
    }
}

// "Open Comms" and "Idle" while a run's set point 1 is still being written set nothing up
// again under the run: they are refused as during its heating.
TEST(RunSafetyCases, SetUpEntriesDuringTheWriteOfSetPointOneAreRefused) {
    for (QAction* TMivraForm::*entry : {&TMivraForm::OpenCOM1, &TMivraForm::Idle1}) {
        Rig rig;
        ASSERT_NO_FATAL_FAILURE(rig.open());
        QObject::connect(rig.panel.form.get(), &TMivraForm::runEvent,
                         [&](const QDateTime&, int, RunEvent event) {
                             if (event != RunEvent::RunStart) return;
                             rig.panel.runtime.startTimer(2s, [&] {
                                 rig.panel.dialogs.clear();
                                 // Enabled as after a set-up that timed out.
                                 (rig.form().*entry)->setEnabled(true);
                                 (rig.form().*entry)->trigger();
                             });
                         });
        rig.startTrapRun();
        rig.runUntil([&] { return rig.form().endOfSeq(); });
        EXPECT_EQ(rig.panel.dialogs.texts(),
                  (std::vector<std::string>{"Please wait. Instrument in use",
                                            "Please remove sample trap"}));
        EXPECT_EQ(rig.recorded("ready").size(), 1u) << "set up again inside the run";
        EXPECT_EQ(rig.recorded("run end"), std::vector<std::string>{"run end,completed"});
    }
}

// "Abort" again while an aborted run or tune cools down: the abort under way is not begun anew,
// so the run ends once, with one prompt.
TEST(RunSafetyCases, ASecondAbortDuringTheCoolDownChangesNothing) {
    struct Case {
        const char* name;
        std::function<void(Rig&)> start;
        std::string prompt;
    };
    const std::vector<Case> cases = {
        {"trap run", [](Rig& t) { t.startTrapRun(); }, "Please remove sample trap"},
        {"tune", [](Rig& t) { t.form().SP11->trigger(); }, "Tunning has been aborted"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        ASSERT_NO_FATAL_FAILURE(rig.open());
        c.start(rig);
        rig.heatFor(5s);
        rig.form().Abort1->trigger();
        rig.heatFor(2s);
        rig.form().Abort1->trigger();
        rig.heatFor(5min);
        EXPECT_EQ(rig.panel.dialogs.texts(), std::vector<std::string>{c.prompt});
        EXPECT_EQ(rig.recorded("abort"), std::vector<std::string>{"abort,operator"});
        EXPECT_EQ(rig.recorded("end of analysis").size(), 1u);
        EXPECT_DOUBLE_EQ(rig.panel.controller.setPoint(), 40.0);
    }
}

// "Abort" just as the cool-down ends: the end of analysis comes inside the abort's own handling
// (the detector's command waits), and the abort does not start the sequence's end once more.
TEST(RunSafetyCases, AnAbortAsTheCoolDownEndsEndsTheRunOnce) {
    for (const Duration into : {0ms, 300ms, 700ms, 1200ms}) {
        SCOPED_TRACE(duration_cast<milliseconds>(into).count());
        Rig rig;
        ASSERT_NO_FATAL_FAILURE(rig.open());
        rig.startTrapRun();
        rig.runUntil([&] { return rig.form().aborted(); });
        rig.heatFor(10s);
        // The trap is all but cool: the next temperature read ends the run.
        rig.panel.runtime.startTimer(into, [&] { rig.panel.controller.setTemperature(39.5); });
        rig.form().Abort1->trigger();
        rig.heatFor(2min);
        EXPECT_EQ(rig.panel.dialogs.texts(), std::vector<std::string>{"Please remove sample trap"});
        EXPECT_EQ(rig.recorded("end of analysis").size(), 1u);
        EXPECT_DOUBLE_EQ(rig.panel.controller.setPoint(), 40.0);
        EXPECT_FALSE(rig.form().pdsLighttHeat->lit());
    }
}

// The end-of-run prompt drops stay-on-top while it is up (the window is hidden and shown again):
// a window the operator folded stays folded.
TEST_F(RunSafety, AFoldedWindowStaysFoldedThroughTheEndOfRunPrompt) {
    form().setWindowState(Qt::WindowMinimized);
    ASSERT_EQ(form().clientHeight(), TMivraForm::kCollapsedHeight);
    startTrapRun();
    runUntil([&] { return form().endOfSeq(); });
    heatFor(2s);
    EXPECT_EQ(panel.dialogs.texts(), std::vector<std::string>{"Please remove sample trap"});
    EXPECT_EQ(form().clientHeight(), TMivraForm::kCollapsedHeight);
}

// The set-up's time limit runs out, and the controller reports ready while the time-out's status
// query is still paced: that report stands, and a trap can start a run.
TEST(RunSafetyCases, AReadyReportDuringTheSetUpTimeOutsQueryStands) {
    PanelHarness panel;
    panel.writeConfig("[Kyrno]\r\nComPort=1\r\nUseCal3300=1\r\n[CAL3300]\r\nComPort=2\r\n");
    panel.dialogs.setCloseAfter(milliseconds(300));
    panel.controller.setHeaterLimit(30.0);  // never at set point 2 in time
    panel.start();
    panel.run(seconds(5));
    TMivraForm& form = *panel.form;
    bool reported = false;
    std::function<void()> watch = [&] {
        if (form.frmInitialising && !form.frmInitialising->isVisible() && !reported) {
            // The wait dialog has just been closed by the time-out: the controller gets there.
            reported = true;
            panel.controller.setHeaterLimit(1000.0);
            panel.controller.setTemperature(45.0);
            form.ReadTemperature1->trigger();
            return;
        }
        if (!reported) panel.runtime.startTimer(10ms, watch);
    };
    panel.runtime.startTimer(55s, watch);
    form.OpenCOM1->trigger();
    panel.run(seconds(2));
    ASSERT_TRUE(reported) << "the set-up did not time out";
    EXPECT_TRUE(form.ready()) << "the ready report was overwritten";
    EXPECT_TRUE(form.OpenCOM1->isEnabled()) << "the menu of a timed-out set-up";
}

// The controller falls silent while the heater is sent to set point 2 ("ERR1"): a run's poll
// asks through the silence, and once the controller answers a read the write is tried again and
// goes through, its failure told once; the run or tune then ends as any does.
TEST(RunSafetyCases, ASetPointTwoTheControllerMissedIsSentOnceItAnswers) {
    struct Case {
        const char* name;
        std::function<void(Rig&)> start;
        std::function<void(Rig&)> toStandby;
    };
    const auto abortAfter20s = [](Rig& t) {
        t.heatFor(20s);
        t.form().Abort1->trigger();
    };
    const std::vector<Case> cases = {
        {"trap run aborted", [](Rig& t) { t.startTrapRun(); }, abortAfter20s},
        {"trap run at the end of its soak",
         [](Rig& t) {
             t.startTrapRun();
             t.runUntil([&] { return t.form().ApdsLightSTime->lit(); });
         },
         [](Rig&) {}},
        {"tune at set point 1 aborted", [](Rig& t) { t.form().SP11->trigger(); }, abortAfter20s},
    };
    const std::vector<std::pair<const char*, std::function<void(Rig&, bool)>>> refusals = {
        {"silent", [](Rig& t, bool on) { t.panel.controller.setSilent(on); }},
    };
    for (const auto& [refusal, refuse] : refusals) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", " + refusal);
            Rig rig;
            ASSERT_NO_FATAL_FAILURE(rig.open());
            c.start(rig);
            refuse(rig, true);
            c.toStandby(rig);
            rig.heatFor(3min);
            EXPECT_NE(rig.panel.controller.setPoint(), 40.0) << "the refusal did not take";
            refuse(rig, false);
            rig.heatFor(5min);

            EXPECT_DOUBLE_EQ(rig.panel.controller.setPoint(), 40.0);
            EXPECT_FALSE(rig.panel.controller.tuning());
            EXPECT_FALSE(rig.panel.controller.keypadLocked());
            const std::vector<std::string> errors = rig.recorded("error");
            EXPECT_EQ(std::count(errors.begin(), errors.end(), "error,ERR1"), 1);
            EXPECT_EQ(rig.recorded("end of analysis").size(), 1u);
            EXPECT_FALSE(rig.form().tuning());
            EXPECT_FALSE(rig.form().pdsLighttHeat->lit());
        }
    }
}

// The controller answers every read but refuses every write while the heater is sent to set
// point 2: the write is tried three times more, each after a read was answered, then "ERR1" is
// told a second time, as the last word, and nothing more is written. The run ends there with the
// controller's error; the window says the heater may be hot; "Close Comms" then "Open Comms" send
// set point 2 once the controller takes writes again.
TEST(RunSafetyCases, ASetPointTwoRefusedIsTriedThreeTimesMoreThenLeftToTheOperator) {
    Rig rig;
    ASSERT_NO_FATAL_FAILURE(rig.open());
    rig.startTrapRun();
    rig.heatFor(20s);
    const std::size_t before = rig.panel.controller.requests().size();
    // Every write refused, every read answered.
    rig.panel.controller.setRequestObserver([&](const Cal3300Sim::Request& request) {
        rig.panel.controller.setExceptionReplies(request.function == 6);
    });
    rig.form().Abort1->trigger();
    rig.heatFor(5min);
    const auto& requests = rig.panel.controller.requests();
    const auto locks = std::count_if(requests.begin() + static_cast<std::ptrdiff_t>(before),
                                     requests.end(), [](const Cal3300Sim::Request& r) {
                                         return r.function == 6 && r.number == 768 && r.data == 5;
                                     });
    EXPECT_EQ(locks, 4 * 16) << "four locked writes of sixteen attempts each";
    const std::vector<std::string> errors = rig.recorded("error");
    EXPECT_EQ(std::count(errors.begin(), errors.end(), "error,ERR1"), 2);
    EXPECT_EQ(rig.recorded("run end"), std::vector<std::string>{"run end,aborted by the operator"});
    EXPECT_FALSE(rig.form().Cal33001->LockedOperationInProgress());
    EXPECT_TRUE(rig.form().hotHeaterWarning->isVisibleTo(&rig.form()));

    rig.panel.controller.setRequestObserver(nullptr);
    rig.panel.controller.setExceptionReplies(false);
    rig.panel.dialogs.clear();
    rig.form().CloseComms1->trigger();
    rig.form().OpenCOM1->trigger();
    rig.heatFor(1min);
    EXPECT_DOUBLE_EQ(rig.panel.controller.setPoint(), 40.0);
    EXPECT_TRUE(rig.form().ready());
    EXPECT_FALSE(rig.form().hotHeaterWarning->isVisibleTo(&rig.form()));
    EXPECT_FALSE(rig.form().sampleIn()) << "the trap of the run cut short starts no run";
    rig.panel.detector.setTrapInserted(false);
    rig.heatFor(15s);
    rig.form().close();
    rig.heatFor(2s);
    EXPECT_TRUE(rig.closedAt.has_value()) << ::testing::PrintToString(rig.panel.dialogs.texts());
}

// The controller falls silent while a run cools down ("ErrC"): the poll keeps asking through the
// silence, so once it answers again the run ends by itself; the silence is told once.
TEST(RunSafetyCases, ARunCoolingThroughASilenceEndsOnceTheControllerAnswers) {
    struct Case {
        const char* name;
        std::function<void(Rig&)> toCoolDown;
    };
    const std::vector<Case> cases = {
        {"trap run past its soak",
         [](Rig& t) {
             t.startTrapRun();
             t.runUntil([&] { return t.form().ApdsLightSTime->lit(); });
             t.runUntil([&] { return !t.form().ApdsLightSTime->lit(); });
             t.heatFor(10s);
         }},
        {"tune at set point 1 aborted",
         [](Rig& t) {
             t.form().SP11->trigger();
             t.heatFor(20s);
             t.form().Abort1->trigger();
             t.heatFor(10s);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        ASSERT_NO_FATAL_FAILURE(rig.open());
        c.toCoolDown(rig);
        ASSERT_TRUE(rig.recorded("end of analysis").empty()) << "cooled down too soon";
        rig.panel.controller.setSilent(true);
        rig.heatFor(1min);
        rig.panel.controller.setSilent(false);
        rig.heatFor(5min);

        EXPECT_EQ(rig.recorded("end of analysis").size(), 1u);
        EXPECT_FALSE(rig.form().pdsLighttHeat->lit());
        EXPECT_FALSE(rig.form().tuning());
        const std::vector<std::string> errors = rig.recorded("error");
        EXPECT_EQ(std::count(errors.begin(), errors.end(), "error,ErrC"), 1);
        EXPECT_DOUBLE_EQ(rig.panel.controller.setPoint(), 40.0);
    }
}

// The controller refuses the write of set point 2 alone, its keypad handshakes answered: the
// heater is not counted at standby, and the write goes out again at the next poll period.
TEST_F(RunSafety, ASetPointTwoWriteTheControllerDidNotEchoIsSentAgain) {
    startTrapRun();
    heatFor(20s);
    int refused = 0;
    panel.controller.setRequestObserver([&](const Cal3300Sim::Request& request) {
        const bool standby = request.function == 6 && request.number == kSetPointRegister &&
                             request.data == kSetPoint2;
        panel.controller.setExceptionReplies(standby && refused++ == 0);
    });
    const std::size_t requestsBefore = panel.controller.requests().size();
    form().Abort1->trigger();
    EXPECT_FALSE(form().Cal33001->HeaterAtStandby());
    heatFor(3s);
    EXPECT_EQ(setPointsSent(requestsBefore), (std::vector<std::uint16_t>{kSetPoint2, kSetPoint2}));
    EXPECT_TRUE(form().Cal33001->HeaterAtStandby());
    runUntil([&] { return form().endOfSeq(); });
    EXPECT_DOUBLE_EQ(panel.controller.setPoint(), 40.0);
    EXPECT_TRUE(recorded("error").empty()) << "an unechoed write is no keypad failure";
}

// The detector cannot be told (its port closed, the operator declining the port dialog) at the
// end of the soak and of the analysis: the run or tune still ends and its prompt shows; the
// detector's error is shown once.
TEST(RunSafetyCases, ARunEndsWhenTheDetectorCannotBeToldOfIt) {
    struct Case {
        const char* name;
        std::function<void(Rig&)> start;
        const char* prompt;
    };
    const std::vector<Case> cases = {
        {"trap run", [](Rig& t) { t.startTrapRun(); }, "Please remove sample trap"},
        {"tune at set point 1", [](Rig& t) { t.form().SP11->trigger(); },
         "Tunning has been completed"},
        {"tune at set point 2", [](Rig& t) { t.form().SP21->trigger(); },
         "Tunning has been completed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        ASSERT_NO_FATAL_FAILURE(rig.open());
        c.start(rig);
        rig.heatFor(5s);
        rig.form().port().close();
        rig.form().port().setPortNumber(0);  // opened again only through the port dialog
        rig.panel.dialogs.clear();
        rig.heatFor(5min);

        EXPECT_FALSE(rig.form().tuning());
        EXPECT_FALSE(rig.form().pdsLighttHeat->lit());
        EXPECT_FALSE(rig.form().ApdsLightSTime->lit());
        // Asked for a port once, its failure shown once: the later phases go untold.
        EXPECT_EQ(rig.panel.dialogs.portDialogsShown(), 1);
        EXPECT_EQ(rig.panel.dialogs.texts(),
                  (std::vector<std::string>{"No serial port was chosen", c.prompt}));
        EXPECT_EQ(rig.recorded("run end"),
                  std::vector<std::string>{"run end,completed (detector lost)"});
    }
}

// The detector went quiet mid-run (DSR low); "Reset" asks for another port and the operator
// declines. The run's later phases do not ask again, neither once the dialog is declined nor
// while it is still up: one dialog, its failure shown once.
TEST(RunSafetyCases, APortDeclinedInResetIsNotAskedForAgainByTheRun) {
    struct Case {
        const char* name;
        std::function<void(Rig&)> start;
        Duration boxesOpenFor;
        const char* prompt;
    };
    const std::vector<Case> cases = {
        {"answered at once, trap run", [](Rig& t) { t.startTrapRun(); }, 300ms,
         "Please remove sample trap"},
        {"left open across the tune's end", [](Rig& t) { t.form().SP21->trigger(); }, 40s,
         "Tunning has been completed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        ASSERT_NO_FATAL_FAILURE(rig.open());
        c.start(rig);
        rig.heatFor(20s);
        rig.panel.detector.setDsr(false);
        rig.heatFor(2s);
        rig.panel.dialogs.clear();
        rig.panel.dialogs.setCloseAfter(c.boxesOpenFor);
        rig.form().Reset1->trigger();
        rig.heatFor(5min);

        EXPECT_FALSE(rig.form().pdsLighttHeat->lit());
        EXPECT_EQ(rig.panel.dialogs.portDialogsShown(), 1);
        // The run's prompt may show while the port dialog is still up.
        EXPECT_THAT(rig.panel.dialogs.texts(),
                    ::testing::UnorderedElementsAre("Can not Communicate with Instrument",
                                                    "No serial port was chosen", c.prompt));
        EXPECT_EQ(rig.recorded("run end"),
                  std::vector<std::string>{"run end,completed (detector lost)"});
    }
}

// The controller's adapter pulled while the set-up waits for an answer: the wait ends with the
// loss, and the menus stay those of a closed link, also past the set-up's time limit (no tune
// offered on a line that is not there).
TEST(RunSafetyCases, AnAdapterPulledDuringTheSetUpLeavesTheMenusOfAClosedLink) {
    Rig rig;
    rig.start();
    rig.panel.controller.setSilent(true);
    rig.panel.runtime.startTimer(5s, [&] { rig.panel.hub.unplug(2); });
    const double clicked = rig.panel.seconds();
    rig.form().OpenCOM1->trigger();
    EXPECT_LT(rig.panel.seconds() - clicked, 10.0) << "the wait outlived the line";
    rig.heatFor(2min);

    EXPECT_TRUE(rig.form().OpenCOM1->isEnabled());
    EXPECT_FALSE(rig.form().Tune1->isEnabled());
    EXPECT_FALSE(rig.form().ResetParameters1->isEnabled());
    EXPECT_EQ(rig.panel.dialogs.texts(),
              std::vector<std::string>{"The serial device SIM2 is no longer available"});
}

// "Read Setpoint" waits 3 s between its two reads; "Reset Parameters" clicked inside that wait
// meets the pulled adapter and tells of it. The read left waiting ends without telling it again.
TEST(RunSafetyCases, AHandlerWaitingWhenTheLossIsToldDoesNotTellItAgain) {
    Rig rig;
    ASSERT_NO_FATAL_FAILURE(rig.open());
    rig.panel.dialogs.clear();
    rig.panel.runtime.startTimer(1s, [&] { rig.form().ResetParameters1->trigger(); });
    rig.panel.runtime.startTimer(5s, [&] { rig.panel.hub.unplug(2); });
    rig.form().ReadSetpoint1->trigger();
    rig.heatFor(30s);
    EXPECT_EQ(rig.panel.dialogs.texts(),
              std::vector<std::string>{"The serial device SIM2 is no longer available"});
    EXPECT_TRUE(rig.form().OpenCOM1->isEnabled());
}

// The set-up's set point 2 is refused ("ERR1") and its wait ends; the write goes through later,
// and a tune then started is not taken for the end of the set-up: no ready report inside it
// clears the run's flags under it.
TEST(RunSafetyCases, ALateSetUpDoesNotReportReadyInsideATune) {
    Rig rig;
    rig.start();
    rig.panel.controller.setExceptionReplies(true);
    rig.form().OpenCOM1->trigger();
    ASSERT_FALSE(rig.form().ready());
    rig.panel.controller.setExceptionReplies(false);
    rig.heatFor(3s);
    rig.form().SP11->trigger();
    rig.runUntil([&] { return !rig.form().tuning(); });
    EXPECT_EQ(rig.recorded("ready"), std::vector<std::string>{});
    EXPECT_EQ(rig.recorded("run end"), std::vector<std::string>{"run end,completed"});
}

// The set-up's set point 2 was refused and is tried again on its own; a tune or "Reset
// Parameters" asked for while that write holds the keypad is refused, so no write of theirs
// releases the lock under it.
TEST(RunSafetyCases, NothingLockedStartsInsideTheRetriedSetPointTwo) {
    for (QAction* TMivraForm::*entry : {&TMivraForm::SP11, &TMivraForm::ResetParameters1}) {
        Rig rig;
        rig.start();
        rig.panel.controller.setExceptionReplies(true);
        rig.form().OpenCOM1->trigger();
        rig.panel.controller.setExceptionReplies(false);
        std::vector<bool> lockedAtEachSetPoint;
        rig.panel.controller.setRequestObserver([&](const Cal3300Sim::Request& request) {
            if (request.function == 6 && request.number == kSetPointRegister) {
                lockedAtEachSetPoint.push_back(rig.panel.controller.keypadLocked());
            }
        });
        // Asked for from inside the retried write's waits, as the operator's click comes.
        bool asked = false;
        std::function<void()> watch = [&] {
            if (!rig.form().Cal33001->LockedOperationInProgress()) {
                rig.panel.runtime.startTimer(100ms, watch);
                return;
            }
            asked = true;
            rig.panel.dialogs.clear();
            (rig.form().*entry)->setEnabled(true);
            (rig.form().*entry)->trigger();
        };
        rig.panel.runtime.startTimer(100ms, watch);
        rig.heatFor(1min);
        ASSERT_TRUE(asked);
        EXPECT_EQ(rig.panel.dialogs.texts(),
                  std::vector<std::string>{"Please wait. Instrument in use"});
        EXPECT_EQ(lockedAtEachSetPoint, std::vector<bool>{true});
        EXPECT_FALSE(rig.form().tuning());
        EXPECT_DOUBLE_EQ(rig.panel.controller.setPoint(), 40.0);
    }
}

// Every run in the record ends with exactly one outcome line, whatever ended it, and the line
// says when the detector did not follow the whole run; an abort just after the soak ended is an
// abort, and a soak's end stands in the record once, after its start. The link's close follows
// the run's end.
TEST(RunSafetyCases, EachRecordedRunEndsWithOneOutcome) {
    struct Case {
        const char* name;
        std::function<void(Rig&)> during;
        std::vector<std::string> events;
        std::function<void(Rig&)> start = [](Rig& t) { t.startTrapRun(); };
    };
    const auto abortAfter = [](Duration heating) {
        return [heating](Rig& t) {
            t.heatFor(heating);
            t.form().Abort1->trigger();
        };
    };
    const auto soaking = [](Rig& t) { t.runUntil([&] { return t.form().ApdsLightSTime->lit(); }); };
    const std::vector<Case> cases = {
        {"completed",
         [](Rig&) {},
         {"soak start", "soak end", "temperature down", "end of analysis", "run end,completed"}},
        {"aborted while heating",
         abortAfter(5s),
         {"abort,operator", "temperature down", "end of analysis",
          "run end,aborted by the operator"}},
        {"aborted during the soak",
         [&](Rig& t) {
             soaking(t);
             t.form().Abort1->trigger();
         },
         {"soak start", "abort,operator", "soak end", "temperature down", "end of analysis",
          "run end,aborted by the operator"}},
        {"aborted a second after the soak",
         [](Rig& t) {
             t.runUntil([&] { return t.form().aborted(); });
             t.heatFor(1s);
             t.form().Abort1->trigger();
         },
         {"soak start", "soak end", "abort,operator", "temperature down", "end of analysis",
          "run end,aborted by the operator"}},
        {"trap removed",
         [](Rig& t) {
             t.heatFor(5s);
             t.panel.detector.setTrapInserted(false);
         },
         {"abort,trap removed", "temperature down", "end of analysis", "run end,trap removed"}},
        {"controller errors on the way",
         [](Rig& t) {
             t.panel.controller.setExceptionReplies(true);
             t.heatFor(20s);
             t.panel.controller.setExceptionReplies(false);
         },
         {"error,ERR2", "soak start", "soak end", "temperature down", "end of analysis",
          "run end,controller error ERR2"}},
        {"the detector's adapter pulled while heating",
         [](Rig& t) {
             t.heatFor(5s);
             t.panel.hub.unplug(1);
         },
         {"soak start", "soak end", "temperature down", "end of analysis",
          "run end,completed (detector lost)"}},
        {"the detector's DSR low for a while",
         [](Rig& t) {
             t.heatFor(5s);
             t.panel.detector.setDsr(false);
             t.heatFor(3s);
             t.panel.detector.setDsr(true);
         },
         {"soak start", "soak end", "temperature down", "end of analysis",
          "run end,completed (detector lost)"}},
        {"the detector silent over the soak's end",
         [&](Rig& t) {
             soaking(t);
             t.panel.detector.setSilent(true);
             t.runUntil([&] { return t.form().aborted(); });
             t.heatFor(1s);
             t.panel.detector.setSilent(false);
         },
         {"soak start", "soak end", "temperature down", "end of analysis",
          "run end,completed (detector silent)"}},
        // It heard every command of the run: its poll stopped meanwhile, and took up again.
        {"the detector silent for two polls between the run's commands",
         [](Rig& t) {
             t.heatFor(1s);
             t.panel.detector.setSilent(true);
             t.heatFor(20s);
             t.panel.detector.setSilent(false);
         },
         {"soak start", "soak end", "temperature down", "end of analysis", "run end,completed"}},
        {"completed, then Close Comms",
         [](Rig& t) {
             t.runUntil([&] { return t.form().endOfSeq(); });
             t.form().CloseComms1->trigger();
         },
         {"soak start", "soak end", "temperature down", "end of analysis", "run end,completed",
          "close,operator"}},
        {"the controller's adapter pulled while heating",
         [](Rig& t) {
             t.heatFor(5s);
             t.panel.hub.unplug(2);
         },
         {"error,ErrC", "abort,line lost", "run end,line lost", "close,line lost"}},
        {"tune completed",
         [](Rig&) {},
         {"tune end", "temperature down", "end of analysis", "run end,completed"},
         [](Rig& t) { t.form().SP11->trigger(); }},
        {"tune aborted",
         abortAfter(5s),
         {"abort,operator", "temperature down", "end of analysis",
          "run end,aborted by the operator"},
         [](Rig& t) { t.form().SP11->trigger(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        ASSERT_NO_FATAL_FAILURE(rig.open());
        c.start(rig);
        c.during(rig);
        rig.runUntil([&] { return !isRunStage(rig.form().stage()); });
        rig.heatFor(2s);
        std::vector<std::string> events;
        QFile file(rig.panel.folder.filePath("run-records/2031-03-04.csv"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        bool inRun = false;
        for (const QByteArray& line : file.readAll().split('\n')) {
            const QList<QByteArray> fields = line.trimmed().split(',');
            if (fields.size() != 7 || fields[2] == "temperature") continue;
            if (fields[2] == "run start") {
                inRun = true;
                continue;
            }
            if (!inRun) continue;
            events.push_back(
                (fields[6].isEmpty() ? fields[2] : fields[2] + "," + fields[6]).toStdString());
        }
        EXPECT_EQ(events, c.events);
    }
}

}  // namespace
}  // namespace kyrno::testing
