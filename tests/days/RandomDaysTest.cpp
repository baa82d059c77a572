// Seeded random days: a sweep of seeds in CI, replays that are exact, and the seeds of the
// faults the days have found.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "ParamName.h"
#include "RandomDay.h"

namespace kyrno::days {
namespace {

// Seeds run from 1 to this number, both included. Raising it adds days at the end and leaves the
// earlier ones as they were, since a day depends on its own options alone.
constexpr int kSweepDays = 300;

// The loop goes on after a day with a finding, so one failure shows all the seeds concerned. Each
// day keeps the default length of 120 virtual minutes, so 300 of them make 600 virtual hours of
// random events.
TEST(RandomDays, ASweepOfSeedsKeepsEveryRule) {
    std::string findings;
    for (int seed = 1; seed <= kSweepDays; ++seed) {
        DayOptions options;
        options.seed = static_cast<std::uint64_t>(seed);
        const DayResult result = runDay(options);
        // Added without asking whether the day had a finding: the check below holds only if a day
        // without one gives an empty report.
        findings += findingReport(options, result);
    }
    // Compared as text rather than counted, so that a failure prints the reports themselves.
    EXPECT_EQ(findings, "");
}

// Both days run one after the other in the same process, so anything the first leaves behind that
// changes the second shows here, as does a choice that does not follow from the seed.
TEST(RandomDays, ASeedReplaysTheSameDay) {
    DayOptions options;
    options.seed = 8;  // a day of many steps
    // Shorter than the default, so this is not the day that seed 8 gets in the sweep and in the
    // table below, where it lasts 120 minutes.
    options.length = std::chrono::minutes(30);
    const DayResult first = runDay(options);
    const DayResult again = runDay(options);
    // The latest steps are only the end of a day. The two counts cover all of it and can tell
    // apart days that differ early and end alike.
    EXPECT_EQ(first.events, again.events);
    EXPECT_EQ(first.actions, again.actions);
    EXPECT_EQ(first.latest, again.latest);
    // Two days in which hardly anything happened would agree too; more than 50 actions give the
    // agreement some weight.
    EXPECT_GT(first.actions, 50);
}

// The seeds that found each fault, numbered as they were found; each replays its day with every
// rule on.
struct FoundSeed {
    // Stands for the whole row where GoogleTest prints the parameter, by way of PrintTo.
    const char* name;
    // A seed up to kSweepDays is run by the sweep as well, with the same options; one above it,
    // such as 6910, is run only from this table.
    std::uint64_t seed;
    // Not a key: a fault that several seeds reached has several rows, as fault 2 has with seeds
    // 26, 1, 3 and 8. It serves only the failure message.
    int fault;
    // What went wrong when the seed was found, not what the day is expected to do now.
    const char* what;
};

// Rows stand in the order of their fault numbers, and each becomes a test of its own. A text that
// begins with "tester:" lays the fault to the simulated day and not to the window.
const FoundSeed kFoundSeeds[] = {
    {"TerminationDuringHeating", 101, 1, "a termination during heating leaves the heater at SP1"},
    {"TerminationDuringATune", 30, 1, "a termination during an SP1 tune leaves the heater at SP1"},
    {"AdapterPulledDuringARun", 26, 2, "the controller's line lost mid-run leaves Hot lit"},
    {"AdapterPulledDuringATune", 1, 2, "the controller's line lost mid-tune leaves tuning() set"},
    {"UseTesqOffDuringATune", 3, 2, "Use Tesq off mid-tune leaves tuning() set"},
    {"UseTesqOffDuringACoolDown", 8, 2, "Use Tesq off while an aborted run cools leaves Hot lit"},
    {"TrapPulledDuringTheFirstWrite", 53, 3, "the outer write sends SP1 after the nested abort"},
    {"AbortDuringTheFirstWrite", 37, 3, "the outer write sends SP1 after the nested abort"},
    {"AbortDuringTheFirstWriteOfAClean", 204, 3, "SP1 sent again after the run's end"},
    {"NestedWritesUnlockTheKeypad", 16, 3, "a set point written with the keypad unlocked"},
    {"GarbledControllerLine", 4, 4, "junk replies for 30 s of polls and no ERR2"},
    {"LostLineToldTwice", 13, 5, "the controller's lost line told twice with nothing done"},
    {"FailedEndOfATune", 296, 6, "a failed detector command at a tune's end leaves tuning() set"},
    {"OpenCommsWithTheDetectorPortClosed", 67, 7, "\"The serial port is not open\" reported"},
    {"TerminationDuringTheCloseQuery", 202, 8, "a termination while the close query asks is lost"},
    {"SecondAbortDuringTheCoolDown", 89, 9, "a second Abort ends the run twice: two prompts"},
    {"ResetInsideAReset", 6910, 10, "a Reset inside another's wait: the same box twice"},
    {"RunStepsWithTheDetectorPortDeclined", 512, 11, "each run step asks for the port again"},
    {"SetPointTwoRefusedAtAnAbort", 1163, 12, "an abort's SP2 refused (ERR1) is never sent again"},
    {"SetPointTwoLostInASilence", 35, 13, "an SP2 the controller never echoed counts as taken"},
    {"PulledWhileThePollIsStopped", 1218, 14, "a line lost after ErrC is never found lost"},
    {"LateReadyInsideARun", 107, 15, "a late set-up's ready clears a run's flags: two runs"},
    {"TuneClickedTwice", 24, 16, "a second tune click during the first's wait: two runs"},
    {"OpenCommsDuringTheFirstWrite", 127, 17, "Open Comms sets up again inside a run"},
    {"AbortAsTheCoolDownEnds", 205, 18, "an abort after its sequence ended: two prompts"},
    {"PidEchoTakenForReadBack", 311, 19, "a PID write's echo ends a tune the heater still runs"},
    {"ResetParametersOnALostLine", 236, 20,
     "the menus of an open link on a lost line: a tune wedged"},
    {"RunStartedWhileTheLinkCloses", 81, 21,
     "a run starts inside Close Comms: SP1 on a closed link"},
    {"TuneInsideTheRetriedSetPointTwo", 1331, 22, "SP2 written with the keypad unlocked"},
    {"RunEndedInsideItsFirstWrite", 907, 23, "Hot lit after a run that ended during its start"},
    {"TerminationInsideTheCloseQuery", 1462, 24, "the program ends 17.9 s after a termination"},
    {"TuneDuringATrapRunsCoolDown", 1128, 25,
     "a tune starts before the trap run ended: no outcome"},
    {"PulledInResetParametersLastWait", 158, 26, "the poll and the write each tell the lost line"},
    {"PortDeclinedInResetDuringARun", 801, 27, "each later run step asks for the port again"},
    {"RunStepDuringResetsPortDialog", 542, 27, "a run step opens a second port dialog"},
    {"TuneAbortedWhileAnnounced", 602, 28, "SP1 written after the abort of a tune being started"},
    {"LostDuringTheSetUp", 321, 29, "the set-up's time limit offers a tune on a lost line: wedged"},
    {"SetPointTwoOwedThroughASilence", 633, 30,
     "an SP2 refused in a silence never retried: hot, wedged"},
    {"RunCoolingThroughASilence", 1503, 31,
     "a silence in a cool-down stops the poll: the run never ends"},
    {"ReadSetpointResumedOnALostLine", 3068, 32,
     "a read waiting as the loss was told tells it again"},
    {"ResetParametersInsideItself", 9054, 33,
     "two Reset Parameters lock the keypad under each other"},
    {"ActionsAfterTheDayEnds", 9174, 34,
     "tester: an unplug drawn before the day's end came after it"},
    {"TrapSeenDuringResetParameters", 113, 35,
     "a trap seen the fourth time during Reset Parameters never starts a run"},
    {"CoolDownOverBeforeItsSetPointTwo", 383, 36,
     "an aborted SP2 tune's cool-down ends before its stop went out: the heater left tuning"},
    {"ReadyReportAfterATuneBegan", 1437, 37,
     "a ready report paced in its status query ends a tune chosen meanwhile"},
    {"ColdTrapCoolDownInsideItsWrite", 5542, 38,
     "a cold trap's cool-down ends inside its set point 2 write, and Close Comms cuts it short"},
    {"ReadyReportAfterANewSetUp", 5737, 39,
     "a stale ready report, its set-up superseded by a new one, makes the window ready"},
    {"LateEchoTakenForTheLockConfirm", 7396, 40,
     "a late echo of the lock's first step taken for its refused second: writes unlocked"},
    {"CoolDownToAStepSetPointTwo", 9711, 41,
     "set point 2 stepped to 40.8 on the front panel is a hair under the 40.8 the heater holds: "
     "the cool-down never ends"},
    {"SplitReplyPastThePeriodInARun", 3418, 42,
     "tester: a split reply of a controller late by 0.895 s drawn 111 ms apart, past the poll "
     "period: no set point 2 could be confirmed"},
    {"SplitReplyPastThePeriodInATune", 2003, 42,
     "tester: a split reply of a controller late by 0.92 s drawn 86 ms apart, past the poll "
     "period: no set point 2 could be confirmed"},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FoundSeed. Without it a parameter would be printed as the raw bytes of the struct.
void PrintTo(const FoundSeed& found, std::ostream* out) {
    *out << found.name;
}

// Empty because a day needs no set-up here; TEST_P takes its suite from a class, and TestWithParam
// gives it GetParam().
class FoundSeeds : public ::testing::TestWithParam<FoundSeed> {};

TEST_P(FoundSeeds, RunWithoutAFinding) {
    DayOptions options;
    // Nothing else is set: a seed names its day only together with the other options, so a changed
    // default length could make these rows replay days other than those that showed the faults.
    options.seed = GetParam().seed;
    const DayResult result = runDay(options);
    // A finding of any rule fails the test, even one unrelated to the row's fault, so the message
    // gives the row's text and then the report of this run. The streamed part is evaluated only on
    // failure.
    EXPECT_FALSE(result.finding) << "fault " << GetParam().fault << ": " << GetParam().what << "\n"
                                 << findingReport(options, result);
}

// GoogleTest needs the test names that ParamName() yields to be unique within the suite and free
// of blanks and punctuation.
INSTANTIATE_TEST_SUITE_P(Faults, FoundSeeds, ::testing::ValuesIn(kFoundSeeds), ParamName());

}  // namespace
}  // namespace kyrno::days
