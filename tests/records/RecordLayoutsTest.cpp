// The run record as each version wrote it. The line format and the events have not changed; the
// first release gave no run a "run end" line: its runs ended with "end of analysis", "abort" with
// its cause, or "error" with the controller's code. Both are read with the outcomes the record
// writes today, and a run that ended in either is never taken for one the program's end cut
// short.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "HeaterHealth.h"
#include "RunHistory.h"
#include "RunRecord.h"

namespace kyrno::testing {
namespace {

struct Event {
    RunEvent event;
    const char* detail = "";
    std::optional<float> degrees = {};
};

const std::vector<Event> heating{{RunEvent::Temperature, "", 40},
                                 {RunEvent::Temperature, "", 250},
                                 {RunEvent::Temperature, "", 450}};
const std::vector<Event> cooling{
    {RunEvent::Temperature, "", 200}, {RunEvent::TemperatureDown}, {RunEvent::Temperature, "", 40}};
const std::vector<Event> soak{{RunEvent::SoakStart}, {RunEvent::SoakEnd}};
const std::vector<Event> analysisEnd{{RunEvent::EndOfAnalysis}};

std::vector<Event> events(std::initializer_list<std::vector<Event>> parts) {
    std::vector<Event> all;
    for (const std::vector<Event>& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// A run-record folder whose day files are written line by line in the record's own format, a
// line a second from 09:00 (+01:00) on 4 March 2031, with the history and the record that read
// it.
class RecordLayouts : public ::testing::Test {
protected:
    void SetUp() override {
        record.setFolder(folder.path().toStdString());
        history.setFolder(folder.path().toStdString());
    }

    void put(int run, const Event& event, float setPoint1 = 450) {
        QFile file(QString::fromStdString(record.fileFor(now.date())));
        ASSERT_TRUE(file.open(QIODevice::Append));
        if (file.size() == 0) file.write(QByteArray(RunRecord::kHeader) + "\r\n");
        file.write(QByteArray::fromStdString(RunRecord::lineText(
            now, run, {event.event, setPoint1, 40, event.degrees, event.detail})));
        now = now.addSecs(1);
    }
    void putRun(int run, const char* kind, const std::vector<Event>& lines) {
        put(run, {RunEvent::RunStart, kind});
        for (const Event& line : lines) put(run, line);
    }
    std::vector<std::string> outcomes() const {
        std::vector<std::string> all;
        for (const RecordedRun& run : history.runs()) all.push_back(run.outcome);
        return all;
    }
    // Every file's bytes and time of change.
    std::map<QString, std::pair<QByteArray, QDateTime>> files() const {
        std::map<QString, std::pair<QByteArray, QDateTime>> all;
        for (const QFileInfo& info : QDir(folder.path()).entryInfoList(QDir::Files)) {
            QFile file(info.absoluteFilePath());
            EXPECT_TRUE(file.open(QIODevice::ReadOnly));
            all[info.fileName()] = {file.readAll(), info.lastModified()};
        }
        return all;
    }

    QTemporaryDir folder;
    QDateTime now{QDate(2031, 3, 4), QTime(9, 0), Qt::OffsetFromUTC, 3600};
    RunRecord record{[this] { return now; }, [](int) { return 0; }};
    RunHistory history;
};

// One run's lines after its "run start", and what they tell.
struct EndCase {
    const char* name;
    const char* kind;
    std::vector<Event> lines;
    // Its outcome; none for a run whose lines tell no end.
    std::optional<std::string> outcome;
};

class EveryLayout : public RecordLayouts, public ::testing::WithParamInterface<EndCase> {};

// Written as the first release wrote it, the run is read with its own outcome; unended, it is in
// progress while last, "program ended" once another run follows, and the one start-up tells of.
TEST_P(EveryLayout, FirstReleaseRunsEndAsTheirLinesSay) {
    const EndCase& ends = GetParam();
    putRun(1, ends.kind, ends.lines);
    history.update();
    EXPECT_EQ(outcomes(), std::vector<std::string>{ends.outcome.value_or("in progress")});
    EXPECT_EQ(record.unfinishedRun().has_value(), !ends.outcome);

    putRun(2, "trap", events({heating, soak, cooling, analysisEnd}));
    history.update();
    EXPECT_EQ(outcomes(),
              (std::vector<std::string>{ends.outcome.value_or("program ended"), "completed"}));
    EXPECT_FALSE(record.unfinishedRun());
}

// Today's layout: the same lines with the "run end" the writer gives them, which has the last
// word, and nothing is left unfinished.
TEST_P(EveryLayout, TodaysRunsEndWithTheSameOutcome) {
    const EndCase& ends = GetParam();
    const std::string outcome = ends.outcome.value_or("program ended");
    putRun(1, ends.kind, ends.lines);
    put(1, {RunEvent::RunEnd, outcome.c_str()});
    put(1, {RunEvent::Close});
    history.update();
    EXPECT_EQ(outcomes(), std::vector<std::string>{outcome});
    EXPECT_FALSE(record.unfinishedRun());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EveryLayout,
    ::testing::Values(
        EndCase{"Completed", "trap", events({heating, soak, cooling, analysisEnd}), "completed"},
        EndCase{"TuneCompleted", "tune SP1", events({heating, cooling, analysisEnd}), "completed"},
        // The controller's Abort ends the soak at once and cools the trap to its end of analysis.
        EndCase{"AbortedWhileHeating", "trap",
                events({heating,
                        {{RunEvent::Abort, "operator"}, {RunEvent::SoakEnd}},
                        cooling,
                        analysisEnd}),
                "aborted by the operator"},
        EndCase{"TrapRemoved", "trap",
                events({heating,
                        {{RunEvent::Abort, "trap removed"}, {RunEvent::SoakEnd}},
                        cooling,
                        analysisEnd}),
                "trap removed"},
        EndCase{"AbortedAndCutShortWhileCooling", "trap",
                events({heating, {{RunEvent::Abort, "operator"}, {RunEvent::SoakEnd}}, cooling}),
                "aborted by the operator"},
        EndCase{"ErrorAndTheRunWentThrough", "trap",
                events({{{RunEvent::Error, "ERR2"}}, heating, soak, cooling, analysisEnd}),
                "controller error ERR2"},
        EndCase{"ErrorAndNothingAfter", "trap", events({heating, {{RunEvent::Error, "ErrC"}}}),
                "controller error ErrC"},
        EndCase{"TheFirstAbortIsTheCause", "trap",
                events({heating,
                        {{RunEvent::Error, "ERR1"}, {RunEvent::Abort, "trap removed"}},
                        cooling,
                        {{RunEvent::Abort, "operator"}},
                        analysisEnd}),
                "trap removed"},
        EndCase{
            "ASlowHeaterIsAWarning", "trap",
            events({{{RunEvent::Error, "heating too slow"}}, heating, soak, cooling, analysisEnd}),
            "completed"},
        EndCase{"ASlowHeaterAndCutShort", "trap",
                events({heating, {{RunEvent::Error, "heating too slow"}}}), std::nullopt},
        // Lines after the end carry the run's number: they are the link's.
        EndCase{"TheLinksLinesAfterTheEnd", "trap",
                events({heating,
                        soak,
                        cooling,
                        analysisEnd,
                        {{RunEvent::Close},
                         {RunEvent::Open},
                         {RunEvent::Error, "ERR1"},
                         {RunEvent::Abort, "operator"}}}),
                "completed"},
        EndCase{"CutShortWhileHeating", "trap", heating, std::nullopt},
        EndCase{"CutShortAtItsStart", "tune SP2", {}, std::nullopt},
        EndCase{"LinkClosed", "trap", events({heating, {{RunEvent::Abort, "link closed"}}}),
                "aborted by the operator"},
        EndCase{"LineLost", "trap", events({heating, {{RunEvent::Abort, "line lost"}}}),
                "line lost"},
        EndCase{"ProgramEnded", "trap",
                events({heating, {{RunEvent::Abort, "program ended"}}, cooling}), "program ended"}),
    [](const auto& info) { return std::string(info.param.name); });

// A run's "run end" outweighs what its other lines would tell: the program's end during a run
// writes none of them.
TEST_F(RecordLayouts, TheRunEndLineHasTheLastWord) {
    putRun(1, "trap", events({heating, soak, cooling, analysisEnd}));
    put(1, {RunEvent::RunEnd, "program ended"});
    putRun(2, "trap", events({heating, {{RunEvent::Error, "ERR3"}}}));
    put(2, {RunEvent::RunEnd, "completed"});
    history.update();
    EXPECT_EQ(outcomes(), (std::vector<std::string>{"program ended", "completed"}));
}

// Old days, then the upgrade in the middle of a day, then new days: each run keeps its outcome,
// a first-release run goes on past midnight, and the heater's health counts completed trap runs
// of both layouts.
TEST_F(RecordLayouts, AFolderSpanningTheUpgradeReadsAsOne) {
    put(0, {RunEvent::Open});
    put(0, {RunEvent::Ready});
    putRun(1, "trap", events({heating, soak, cooling, analysisEnd}));
    putRun(
        2, "trap",
        events(
            {heating, {{RunEvent::Abort, "operator"}, {RunEvent::SoakEnd}}, cooling, analysisEnd}));
    put(2, {RunEvent::Close});
    now = QDateTime(QDate(2031, 3, 4), QTime(23, 59, 57), Qt::OffsetFromUTC, 3600);
    putRun(3, "trap", events({heating, soak, cooling, analysisEnd}));
    // The upgrade: the new program numbers on from today's file.
    put(0, {RunEvent::Open});
    putRun(4, "trap", events({heating, {{RunEvent::Abort, "trap removed"}}}));
    put(4, {RunEvent::RunEnd, "trap removed"});
    putRun(5, "trap", events({heating, soak, cooling, analysisEnd}));
    put(5, {RunEvent::RunEnd, "completed"});
    now = now.addDays(1);
    putRun(1, "tune SP2", events({heating, cooling, analysisEnd}));
    put(1, {RunEvent::RunEnd, "completed"});
    putRun(2, "trap", events({{{RunEvent::Error, "ERR2"}}, heating, soak, cooling, analysisEnd}));
    put(2, {RunEvent::RunEnd, "controller error ERR2"});

    history.update();
    EXPECT_EQ(outcomes(), (std::vector<std::string>{"completed", "aborted by the operator",
                                                    "completed", "trap removed", "completed",
                                                    "completed", "controller error ERR2"}));
    ASSERT_EQ(history.runs().size(), 7u);
    EXPECT_EQ(history.runs()[2].stretches.size(), 2u) << "run 3 went on past midnight";
    EXPECT_EQ(history.counts().dayFiles, 3);
    EXPECT_EQ(history.counts().linesSkipped, 0);
    EXPECT_EQ(judgeHeater(history.runs(), HeaterHealthRule{}).runsJudged, 3);
    EXPECT_FALSE(record.unfinishedRun());
}

// A trap run in the first release's layout: a reading a second, up at `rate` degrees a second
// from 40 to set point 1, a short soak, down at 40 a second, to its end of analysis.
std::vector<Event> firstReleaseTrapRun(float rate, std::vector<Event> duringTheRise = {}) {
    std::vector<Event> lines;
    for (float degrees = 40; degrees < 450; degrees += rate)
        lines.push_back({RunEvent::Temperature, "", degrees});
    lines.insert(lines.end() - 2, duringTheRise.begin(), duringTheRise.end());
    lines.push_back({RunEvent::Temperature, "", 451});
    const bool aborted = !duringTheRise.empty() && duringTheRise.front().event == RunEvent::Abort;
    if (!aborted) lines.push_back({RunEvent::SoakStart});
    lines.push_back({RunEvent::SoakEnd});
    for (float degrees = 410; degrees > 40; degrees -= 40)
        lines.push_back({RunEvent::Temperature, "", degrees});
    return events({lines, cooling, analysisEnd});
}

// Ninety days of the first release's records, as a lab upgrading would have them: every run is
// listed with its own outcome, the heater's health has the completed trap runs, no run is taken
// for one cut short, and no file changes by a byte.
TEST_F(RecordLayouts, NinetyDaysOfFirstReleaseRecordsReadTrue) {
    std::vector<std::string> expected;
    for (int day = 0; day < 90; ++day) {
        now = QDateTime(QDate(2031, 1, 1).addDays(day), QTime(8, 0), Qt::OffsetFromUTC, 3600);
        put(0, {RunEvent::Open});
        put(0, {RunEvent::Ready});
        const float rate = 19.0f + static_cast<float>(day % 5) * 0.5f;
        putRun(1, "trap", firstReleaseTrapRun(rate));
        putRun(2, "trap", firstReleaseTrapRun(rate, {{RunEvent::Abort, "operator"}}));
        putRun(3, "tune SP1", firstReleaseTrapRun(rate));
        putRun(4, "trap", firstReleaseTrapRun(rate, {{RunEvent::Abort, "trap removed"}}));
        putRun(5, "trap", firstReleaseTrapRun(rate, {{RunEvent::Error, "ERR2"}}));
        putRun(6, "trap", firstReleaseTrapRun(rate, {{RunEvent::Error, "heating too slow"}}));
        putRun(7, "trap", firstReleaseTrapRun(rate));
        put(7, {RunEvent::Close});
        expected.insert(expected.end(),
                        {"completed", "aborted by the operator", "completed", "trap removed",
                         "controller error ERR2", "completed", "completed"});
    }
    const auto before = files();
    ASSERT_EQ(before.size(), 90u);

    history.update();
    EXPECT_EQ(outcomes(), expected);
    EXPECT_EQ(history.counts().linesSkipped, 0);
    const HeaterHealth health = judgeHeater(history.runs(), HeaterHealthRule{});
    EXPECT_EQ(health.runsJudged, 90 * 3);
    EXPECT_NEAR(health.latestMedian.value_or(-1), 20, 1.01) << "19 to 21 degrees a second";
    EXPECT_FALSE(health.slower);
    EXPECT_FALSE(record.unfinishedRun());
    EXPECT_EQ(files(), before);
}

// A run cut short in today's layout after old days is found, given its end once, and then no
// more; the old days are left as they were.
TEST_F(RecordLayouts, ARunCutShortAfterTheUpgradeIsFoundOnce) {
    putRun(1, "trap", events({heating, soak, cooling, analysisEnd}));
    now = now.addDays(1);
    putRun(1, "trap", events({heating, soak, cooling, analysisEnd}));
    put(1, {RunEvent::RunEnd, "completed"});
    putRun(2, "trap", heating);
    const auto before = files();

    const std::optional<RunRecord::UnfinishedRun> unfinished = record.unfinishedRun();
    ASSERT_TRUE(unfinished);
    EXPECT_EQ(unfinished->run, 2);
    record.endUnfinishedRun(*unfinished, "program ended");
    EXPECT_FALSE(record.unfinishedRun());
    history.update();
    EXPECT_EQ(outcomes(), (std::vector<std::string>{"completed", "completed", "program ended"}));
    const auto after = files();
    EXPECT_EQ(after.begin()->second, before.begin()->second) << "the old day changed";
    EXPECT_NE(after.rbegin()->second.first, before.rbegin()->second.first);
}

}  // namespace
}  // namespace kyrno::testing
