// The day's rules see what they guard: each planted breach is found, under its rule's name. A
// rule that no longer sees its breach would let every sweep pass.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <array>
#include <functional>
#include <ostream>
#include <stdexcept>

#include "Cal3300.h"
#include "DayChecks.h"
#include "ModbusRtu.h"
#include "ParamName.h"

namespace kyrno::days {
namespace {

// Shared by all the tests here. In register tenths its set points are 4500 and 400, the values the
// plants below send or avoid.
const char* const kConfig =
    "[Kyrno]\r\nComPort=1\r\nUseCal3300=1\r\n[CAL3300]\r\nComPort=2\r\nSP1=450.0\r\nSP2=40.0\r\n";

// A register write heard by the controller as if the program had sent it.
void heard(DayRig& rig, std::uint16_t number, std::uint16_t value) {
    // The frame goes straight to the simulated controller, so the form knows nothing of the write
    // and does not react to it as its own.
    const modbus::RequestFrame frame = modbus::writeRegisterRequest(1, number, value);
    rig.controller.receive(modbus::wireBytes(frame));
}

// A set point heard without these two writes is found as "keypad unlocked" under setpoint-writes,
// so a plant meant for another set point rule calls this first.
void lockKeypad(DayRig& rig) {
    heard(rig, 768, 5);
    heard(rig, 5376, 0);
}

// A set point as the program sends it: its PID set before it, then, for set point 2, the ramp off.
void heardWithPidSet(DayRig& rig, std::array<std::uint16_t, 4> pid, std::uint16_t setPoint) {
    // Paired with pid by index: {250, 3, 1, 20} puts 250 in register 133, 3 in 395, 1 in 396 and
    // 20 in 397.
    const std::uint16_t pidRegisters[] = {133, 395, 396, 397};
    for (std::size_t i = 0; i < pid.size(); ++i) heard(rig, pidRegisters[i], pid[i]);
    if (setPoint == 400) heard(rig, 980, 0);
    heard(rig, 127, setPoint);
}

void heardSetPoint1(DayRig& rig) {
    heardWithPidSet(rig, {250, 3, 1, 20}, 4500);
}

void heardSetPoint2(DayRig& rig) {
    heardWithPidSet(rig, {140, 9, 3, 20}, 400);
}

// Only the signal is emitted: no run takes place in the form. The run number is always 1, so
// successive calls speak of the same run, and the set points are those of kConfig.
void runEvent(DayRig& rig, RunEvent event, const char* detail) {
    emit rig.form->runEvent(QDateTime(), 1, event, 450.0f, 40.0f, 0.0f, detail);
}

// Opening with WriteOnly empties a file already there, so the day's record holds just the header
// and the given lines. A failed ASSERT leaves this helper only; the calling test goes on, marked
// as failed.
void writeRunRecord(DayRig& rig, const QByteArray& lines) {
    QDir().mkpath(QString::fromStdString(rig.runRecordFolder()));
    QFile file(QString::fromStdString(rig.runRecordFolder()) + "/2031-03-04.csv");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("time,run,event,set point 1,set point 2,temperature,detail\r\n" + lines);
}

// A whole line has seven fields, the temperature here left empty. The line cut short in the table
// stops after the event, hence its "3 fields".
const QByteArray kRunStart = "2031-03-04T09:01:00.000+01:00,1,run start,450.0,40.0,,trap\r\n";

struct Breach {
    const char* name;
    // Runs on a started rig that has been quiet for five seconds without a finding.
    std::function<void(DayRig&)> plant;
    // Compared whole with the finding's rule name, while says need only occur somewhere in its
    // detail.
    const char* rule;
    // What the finding must say.
    const char* says;
};

// One minute before kRunStart's 09:01, so placing it after that line makes time run backwards.
const QByteArray kEndOutOfOrder =
    "2031-03-04T09:00:00.000+01:00,1,run end,450.0,40.0,,completed\r\n";
// Later than kRunStart and with all seven fields, so the outcome word is the only thing wrong with
// it.
const QByteArray kUnknownEnd = "2031-03-04T09:02:00.000+01:00,1,run end,450.0,40.0,,mislaid\r\n";

// One finding is read per plant, so each entry first satisfies the rules that could answer in
// place of the one it names.
const Breach kBreaches[] = {
    {"ForeignSetPoint",
     [](DayRig& rig) {
         lockKeypad(rig);
         // 123.4 degrees, which is neither configured set point.
         heard(rig, 127, 1234);
     },
     "setpoint-writes", "neither SP1 450.0 nor SP2 40.0"},
    {"SetPointWithTheKeypadUnlocked", [](DayRig& rig) { heard(rig, 127, 400); }, "setpoint-writes",
     "keypad unlocked"},
    {"SetPoint1WithNoRun",
     [](DayRig& rig) {
         // The PID set is missing here as well, yet the missing run is what must be reported.
         lockKeypad(rig);
         heard(rig, 127, 4500);
     },
     "sp1-outside-run", "set point 1 (450.0)"},
    {"SetPoint1WithTheSp2PidSet",
     [](DayRig& rig) {
         lockKeypad(rig);
         // With a run open, set point 1 is allowed, which leaves the missing PID set to be found.
         runEvent(rig, RunEvent::RunStart, "trap");
         heard(rig, 127, 4500);
     },
     "setpoint-companions", "set point 1 without the SP1 PID set"},
    {"ARunStoppedTwice",
     [](DayRig& rig) {
         runEvent(rig, RunEvent::RunStart, "trap");
         runEvent(rig, RunEvent::Abort, "operator");
         // A different reason does not make it a different stop: the run is still number 1, and
         // the finding quotes this second reason.
         runEvent(rig, RunEvent::Abort, "trap removed");
     },
     "one-abort", "stopped again (trap removed)"},
    {"ABoxRepeatedWithNothingDone",
     [](DayRig& rig) {
         rig.dialogs.showMessage(BoxKind::Error, "Please check the heating coil");
         rig.dialogs.showMessage(BoxKind::Error, "Please check the heating coil");
     },
     "box-repeated", "Please check the heating coil"},
    {"AProgrammerError",
     [](DayRig& rig) {
         // The dispatcher catches the exception and hands its text to the error report the test
         // installs, which passes it to the checks.
         rig.runtime.dispatcher().run([] { throw std::logic_error("index out of range"); });
     },
     "error-report", "index out of range"},
    {"ASettingLost", [](DayRig& rig) { rig.writeConfig("[Kyrno]\r\nComPort=1\r\n"); },
     "settings-kept", "[kyrno] usecal3300"},
    {"ARunRecordLineCut",
     [](DayRig& rig) { writeRunRecord(rig, "2031-03-04T09:01:00.000+01:00,1,run start\r\n"); },
     "run-record-lines", "3 fields"},
    {"ARunRecordOutOfOrder", [](DayRig& rig) { writeRunRecord(rig, kRunStart + kEndOutOfOrder); },
     "run-record-lines", "out of time order"},
    {"ARunWithNoOutcome", [](DayRig& rig) { writeRunRecord(rig, kRunStart); }, "run-outcome",
     "run 1 has no outcome"},
    {"AnUnknownOutcome", [](DayRig& rig) { writeRunRecord(rig, kRunStart + kUnknownEnd); },
     "run-outcome", "unknown outcome \"mislaid\""},
    {"AnUnknownEvent",
     [](DayRig& rig) {
         // Well formed and one second after the start, so just the event name is wrong. The run
         // has no outcome either, but the line rule must answer.
         writeRunRecord(rig,
                        kRunStart + "2031-03-04T09:01:01.000+01:00,1,calibrated,450.0,40.0,,\r\n");
     },
     "run-record-lines", "unknown event: calibrated"},
    {"ADetectorNoteWithTheDetectorAnswering",
     [](DayRig& rig) {
         runEvent(rig, RunEvent::RunStart, "trap");
         // The rig's detector is plugged in and was never silenced, so this note contradicts what
         // the rig knows.
         runEvent(rig, RunEvent::RunEnd, "completed (detector silent)");
     },
     "detector-note", "with the detector answering throughout"},
    {"TheKeypadLockedOverAndOverWithNothingAsked",
     [](DayRig& rig) {
         // The <= sends one request more than the limit. They come a second apart, so all 17 fall
         // within the 60 s window; a change to the limit changes the number in the expected text.
         for (int lock = 0; lock <= DayChecks::kLocksPerOperation; ++lock) {
             heard(rig, 768, 5);
             rig.runtime.waitFor(seconds(1));
         }
     },
     "keypad-locks", "17 keypad-lock requests in the last 60.000 s, with 0 commands"},
};

// googletest finds this by the argument's namespace and prints the name; without it a failure
// would show the struct's raw bytes.
void PrintTo(const Breach& breach, std::ostream* out) {
    *out << breach.name;
}

class PlantedBreach : public ::testing::TestWithParam<Breach> {};

TEST_P(PlantedBreach, IsFoundUnderItsRule) {
    DayRig rig;
    DayTrace trace;
    DayChecks checks(rig, trace, {});
    rig.dialogs.setCloseAfter(milliseconds(100));
    // Takes the place of the default report, so a planted exception ends up as a finding.
    rig.runtime.dispatcher().setErrorReport(
        [&checks](const std::string& message) { checks.noteErrorReport(message); });
    rig.writeConfig(kConfig);
    rig.start();
    // These are the keys the file must still hold later; ASettingLost rewrites it without one of
    // them.
    checks.begin(settingsKeys(kConfig));
    rig.runtime.waitFor(seconds(5));
    // The program's own start must break no rule, or the finding below could not be put down to
    // the plant.
    ASSERT_FALSE(checks.finding()) << checks.finding()->detail;

    GetParam().plant(rig);
    checks.checkStep();
    checks.checkEnd();
    // An ASSERT, since the lines after it dereference the finding.
    ASSERT_TRUE(checks.finding());
    EXPECT_EQ(checks.finding()->invariant, GetParam().rule) << checks.finding()->detail;
    EXPECT_NE(checks.finding()->detail.find(GetParam().says), std::string::npos)
        << checks.finding()->detail;
}

INSTANTIATE_TEST_SUITE_P(Rules, PlantedBreach, ::testing::ValuesIn(kBreaches), ParamName());

TEST(PlantedBreach, IsNotFoundUnderARuleSwitchedOff) {
    DayRig rig;
    DayTrace trace;
    DayChecks checks(rig, trace, {"sp1-outside-run"});
    rig.writeConfig(kConfig);
    rig.start();
    checks.begin(settingsKeys(kConfig));
    lockKeypad(rig);
    // Keypad locked and PID set sent, so the missing run is the only breach, and its rule is the
    // one disabled above.
    heardSetPoint1(rig);
    checks.checkStep();
    EXPECT_FALSE(checks.finding()) << checks.finding()->detail;
}

// A close request with no run, no tune and no box up must end the program within 2 s: one
// the window answered by closing is kept, one it left unanswered is found.
TEST(CloseRequest, IsFoundOnlyWhenTheWindowStaysOpen) {
    for (const bool closes : {true, false}) {
        SCOPED_TRACE(closes);
        DayRig rig;
        DayTrace trace;
        DayChecks checks(rig, trace, {});
        rig.writeConfig(kConfig);
        rig.start();
        // Closing the form reaches the checks through this signal alone; when closes is false it
        // is not emitted and the request stays unanswered.
        QObject::connect(rig.form.get(), &TMivraForm::closed, [&checks] { checks.noteClosed(); });
        checks.begin(settingsKeys(kConfig));
        rig.runtime.waitFor(seconds(5));
        checks.noteCloseRequest();
        if (closes) rig.form->close();
        // One second past the limit, so an unanswered request is overdue when checkStep looks.
        rig.runtime.waitFor(DayChecks::kCloseLimit + seconds(1));
        checks.checkStep();
        if (closes) {
            EXPECT_FALSE(checks.finding()) << checks.finding()->detail;
        } else {
            ASSERT_TRUE(checks.finding());
            EXPECT_EQ(checks.finding()->invariant, "close-in-time");
        }
    }
}

// The heater is owed set point 2 at the program's end, unless a second termination request
// ended the program at once, as it must.
TEST(ProgramEnd, OnlyASecondTerminationExcusesTheHeaterLeftAtSetPointOne) {
    for (const int terminations : {1, 2}) {
        SCOPED_TRACE(terminations);
        DayRig rig;
        DayTrace trace;
        DayChecks checks(rig, trace, {});
        rig.writeConfig(kConfig);
        rig.start();
        checks.begin(settingsKeys(kConfig));
        lockKeypad(rig);
        // The heater starts from set point 2 and is raised only after the run start, so the one
        // thing left to find is where it stands at the end.
        heardSetPoint2(rig);
        runEvent(rig, RunEvent::RunStart, "trap");
        heardSetPoint1(rig);
        for (int i = 0; i < terminations; ++i) checks.noteTermination();
        checks.checkEnd();
        if (terminations == 1) {
            ASSERT_TRUE(checks.finding());
            EXPECT_EQ(checks.finding()->invariant, "heater-at-sp2");
        } else {
            EXPECT_FALSE(checks.finding()) << checks.finding()->detail;
        }
    }
}

}  // namespace
}  // namespace kyrno::days
