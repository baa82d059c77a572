/*
 * Checks the history built from run-record files against runs whose figures are known beforehand.
 * A fixture writes lines through RunRecord with a clock that moves only when a test moves it, and
 * RunHistory then reads the same folder with update() or is handed each line with take(). Two
 * parameterised suites put damaged files, or bytes from another writer, beside good lines and
 * compare what the history tells. The remaining tests need no folder: they check event texts,
 * record times and the rule that judges a heater by the heating rates of its runs.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "HeaterHealth.h"
#include "RunHistory.h"
#include "RunRecord.h"

namespace kyrno::testing {
namespace {

const QByteArray kHeader = "time,run,event,set point 1,set point 2,temperature,detail\r\n";

// A run-record folder written by the record's own writer, its clock set by the test (4 March
// 2031, 09:00 at +01:00), and the history that reads it.
class RecordFolder : public ::testing::Test {
protected:
    void SetUp() override {
        record.setFolder(folder.path().toStdString());
        history.setFolder(folder.path().toStdString());
    }

    // Time stands still between calls, so lines written without one in between carry the same
    // timestamp. The product is cut to whole milliseconds, which is the resolution of the times in
    // the record.
    void after(double seconds) { now = now.addMSecs(static_cast<qint64>(seconds * 1000)); }
    // Each line written, and given to the history as the window gives it while following.
    void line(RunEvent event, std::optional<float> degrees = {}, const char* detail = "") {
        const RunRecord::Written written =
            record.write({event, setPoint1, setPoint2, degrees, detail});
        // Off until LinesTaken turns it on. While it is off the history learns of a line only from
        // the file, at its next update().
        if (following) history.take(written);
    }
    // A trap run as the window records one, a reading a second: from 40 degrees at `rate` up
    // to set point 1, a 45 s soak, down at 10 degrees a second to set point 2.
    void trapRun(double rate, const char* outcome = "completed") {
        record.startRun();
        line(RunEvent::RunStart, {}, "trap");
        double degrees = 40;
        // The clock moves before each reading, the first one included, so nothing but the run
        // start lies at second 0. At 50 degrees a second the readings go from 40 at 1 s to 440 at
        // 9 s; the next step would give 490, so the loop ends at 10 s and set point 1 itself is
        // written there, together with the soak start.
        for (after(1); degrees < setPoint1; after(1), degrees += rate) {
            line(RunEvent::Temperature, static_cast<float>(degrees));
        }
        line(RunEvent::Temperature, setPoint1);
        line(RunEvent::SoakStart);
        after(45);
        line(RunEvent::SoakEnd);
        // Writes 41 readings, from 450 a second after the soak to 50, since the loop stops before
        // writing set point 2 itself. The end of analysis shares the time of the last reading, so
        // the cool-down lasts 41 s.
        for (degrees = setPoint1; degrees > setPoint2; degrees -= 10) {
            after(1);
            line(RunEvent::Temperature, static_cast<float>(degrees));
        }
        line(RunEvent::EndOfAnalysis);
        line(RunEvent::RunEnd, {}, outcome);
        // Leaves a minute before whatever comes next, so that a following run starts later than
        // this one ended.
        after(60);
    }
    // WriteOnly empties a file that is already there, which the test of a replaced file relies on.
    // A failed ASSERT_TRUE leaves only this helper, not the test that called it.
    void writeFile(const QString& name, const QByteArray& bytes) {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    std::vector<std::string> outcomes() const {
        std::vector<std::string> all;
        for (const RecordedRun& run : history.runs()) all.push_back(run.outcome);
        return all;
    }

    // Declared first and so destroyed last: the folder is removed only after the record and the
    // history are gone.
    QTemporaryDir folder;
    QDateTime now{QDate(2031, 3, 4), QTime(9, 0), Qt::OffsetFromUTC, 3600};
    float setPoint1 = 450;
    float setPoint2 = 40;
    // The clock reads `now` at each call, so a change to the member shows in the next line
    // written. `now` stands above the record so that it is set before the record is built. The
    // second function takes the place of the disk sync and does nothing.
    RunRecord record{[this] { return now; }, [](int) { return 0; }};
    RunHistory history;
    bool following = false;
};

TEST_F(RecordFolder, ARunIsListedWithTheFiguresItsLinesGive) {
    record.startRun();
    line(RunEvent::RunStart, {}, "trap");
    // One reading a second puts 40 at 1 s and 455 at 6 s, where the soak start follows at the same
    // time. That gives the 6 s to set point 1 expected below.
    for (const float degrees : {40.0f, 140.0f, 240.0f, 340.0f, 440.0f, 455.0f}) {
        after(1);
        line(RunEvent::Temperature, degrees);
    }
    line(RunEvent::SoakStart);
    after(20);
    // The peak comes during the soak, above both the set point and the last heating reading, so a
    // peak taken from the heating part alone would be 455 and fail.
    line(RunEvent::Temperature, 461);
    after(25);
    line(RunEvent::SoakEnd);
    after(9);
    line(RunEvent::Temperature, 300);
    after(20);
    // This reading reaches set point 2 at 29 s after the soak end, and the end of analysis follows
    // a second later. The expected cool-down of 30 s therefore runs to the end of analysis, not to
    // the reading.
    line(RunEvent::Temperature, 40);
    after(1);
    line(RunEvent::EndOfAnalysis);
    line(RunEvent::RunEnd, {}, "completed");

    ASSERT_TRUE(history.update());
    ASSERT_EQ(history.runs().size(), 1u);
    const RecordedRun& run = history.runs().front();
    EXPECT_EQ(run.run, 1);
    EXPECT_EQ(run.started, QDateTime(QDate(2031, 3, 4), QTime(9, 0), Qt::OffsetFromUTC, 3600));
    // Checked apart from the line above because two QDateTime values are equal when they name the
    // same instant, whatever their offsets.
    EXPECT_EQ(run.started.offsetFromUtc(), 3600);
    EXPECT_EQ(run.kind, "trap");
    EXPECT_EQ(run.setPoint1, 450);
    EXPECT_EQ(run.setPoint2, 40);
    EXPECT_EQ(run.outcome, "completed");
    EXPECT_TRUE(run.completedTrapRun());
    EXPECT_DOUBLE_EQ(run.secondsToSetPoint1.value_or(-1), 6);
    // From 81 degrees (10 % of the way to 450) at 1.41 s to 409 (90 %) at 4.69 s.
    EXPECT_NEAR(run.heatingRate.value_or(-1), 100, 1e-3);
    EXPECT_DOUBLE_EQ(run.soakSeconds.value_or(-1), 45);
    EXPECT_FLOAT_EQ(run.peakDegrees.value_or(-1), 461);
    EXPECT_DOUBLE_EQ(run.coolDownSeconds.value_or(-1), 30);
    EXPECT_EQ(history.counts().dayFiles, 1);
    EXPECT_EQ(history.counts().linesSkipped, 0);
}

TEST_F(RecordFolder, EachRunKeepsItsOutcomeAndARunWithoutAnEndIsToldWhy) {
    trapRun(50, "completed");
    trapRun(50, "aborted by the operator");
    trapRun(50, "controller error ErrorH");
    // Cut short by the program's end, then a run after it, then one still going.
    record.startRun();
    line(RunEvent::RunStart, {}, "tune SP1");
    line(RunEvent::Temperature, 100);
    trapRun(50, "trap removed");
    record.startRun();
    line(RunEvent::RunStart, {}, "trap");
    line(RunEvent::Temperature, 100);

    history.update();
    EXPECT_EQ(outcomes(), (std::vector<std::string>{"completed", "aborted by the operator",
                                                    "controller error ErrorH", "program ended",
                                                    "trap removed", "in progress"}));
    EXPECT_EQ(history.runs()[3].kind, "tune SP1");
    // The run has a single reading of 100 and no soak start, so the figure stays empty rather than
    // becoming 0.
    EXPECT_FALSE(history.runs()[3].secondsToSetPoint1);
}

TEST_F(RecordFolder, ARunPastMidnightIsOneRunFromTwoDaysFiles) {
    // Twenty seconds before midnight, at 20 degrees a second, the reading of 400 falls at 23:59:59
    // and that of 420 at 00:00:00. The two readings on either side of 409, which is 90 % of the
    // way, thus lie in different files, and the rate can be found only by joining them.
    now = QDateTime(QDate(2031, 3, 4), QTime(23, 59, 40), Qt::OffsetFromUTC, 3600);
    trapRun(20);
    trapRun(20);
    history.update();
    ASSERT_EQ(history.runs().size(), 2u);
    const RecordedRun& first = history.runs()[0];
    EXPECT_EQ(first.outcome, "completed");
    // One stretch for each day file that holds a part of the run.
    EXPECT_EQ(first.stretches.size(), 2u);
    EXPECT_DOUBLE_EQ(first.secondsToSetPoint1.value_or(-1), 22);
    EXPECT_DOUBLE_EQ(first.soakSeconds.value_or(-1), 45);
    // Its rise passed 90 % of the way after midnight, in the next day's file.
    EXPECT_NEAR(first.heatingRate.value_or(-1), 20, 1e-6);
    // The next day's file holds the end of run 1, so its first run of its own is run 2.
    EXPECT_EQ(history.runs()[1].run, 2);
    EXPECT_EQ(history.runs()[1].started.date(), QDate(2031, 3, 5));

    // Takes nothing but the run: the files and places to read come from its stretches, so no
    // history is needed, and the lines of both files must come back in order.
    const auto lines = RunHistory::linesOf(first);
    ASSERT_TRUE(lines);
    EXPECT_EQ(lines->front().event, RunEvent::RunStart);
    EXPECT_EQ(lines->back().event, RunEvent::RunEnd);
    // The run start, 21 readings from 40 to 440 in steps of 20, the one at 450, the two soak
    // events, 41 readings down to 50, then the end of analysis and the run end: 68 lines.
    EXPECT_EQ(lines->size(), 1u + 21 + 1 + 2 + 41 + 2);
}

// What a damaged folder holds, and what of it is read. Each case is a day file of its own beside
// a good day with one completed run.
struct DamageCase {
    const char* name;
    const char* file;
    // A QByteArray rather than a C string because one case begins with a NUL, where a C string
    // would end.
    QByteArray bytes;
    std::vector<std::string> outcomes;  // of the damaged file's runs, after the good day's
    // A file counts here when it is given up as a whole; its lines are then not counted as skipped
    // as well.
    int filesSkipped;
    std::int64_t linesSkipped;
};

class DamagedRecords : public RecordFolder, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(DamagedRecords, AreReadOrSkippedWithACountAndNeverChanged) {
    // The good day is 4 March and the damaged files are named for 5 March, so the good run comes
    // first in the list and must survive whatever stands beside it.
    trapRun(100);
    const DamageCase& damage = GetParam();
    writeFile(damage.file, damage.bytes);
    // Content and modification time are both kept, so that even writing the same bytes back would
    // show as a change.
    std::map<QString, std::pair<QByteArray, QDateTime>> before;
    for (const QFileInfo& file : QDir(folder.path()).entryInfoList(QDir::Files)) {
        QFile read(file.absoluteFilePath());
        read.open(QIODevice::ReadOnly);
        before[file.fileName()] = {read.readAll(), file.lastModified()};
    }

    history.update();
    std::vector<std::string> expected{"completed"};
    expected.insert(expected.end(), damage.outcomes.begin(), damage.outcomes.end());
    EXPECT_EQ(outcomes(), expected);
    EXPECT_EQ(history.counts().filesSkipped, damage.filesSkipped);
    EXPECT_EQ(history.counts().linesSkipped, damage.linesSkipped);
    for (const RecordedRun& run : history.runs()) {
        for (const std::optional<double>& figure :
             {run.secondsToSetPoint1, run.heatingRate, run.soakSeconds, run.coolDownSeconds}) {
            // A missing figure passes as 0; the check is for infinity and NaN. Readings of -3e38
            // and 3e38 lie 6e38 apart, beyond the largest float of about 3.4e38, so a difference
            // taken in float would be infinite, while a double holds it easily.
            EXPECT_TRUE(std::isfinite(figure.value_or(0))) << run.run;
        }
    }

    for (const QFileInfo& file : QDir(folder.path()).entryInfoList(QDir::Files)) {
        QFile read(file.absoluteFilePath());
        read.open(QIODevice::ReadOnly);
        // A file that was not there before gets an empty entry from operator[], which differs from
        // any real file's, so a file added by the history fails here too.
        EXPECT_EQ(before[file.fileName()], std::make_pair(read.readAll(), file.lastModified()))
            << file.fileName().toStdString();
    }
}

// A complete small run of two seconds on 5 March, numbered 1. The cases put their damage between
// these lines to show that reading goes on after it.
const QByteArray kRunStart = "2031-03-05T09:00:00.000+01:00,1,run start,450.0,40.0,,trap\r\n";
const QByteArray kReading = "2031-03-05T09:00:01.000+01:00,1,temperature,450.0,40.0,100.0,\r\n";
const QByteArray kRunEnd = "2031-03-05T09:00:02.000+01:00,1,run end,450.0,40.0,,completed\r\n";

// In the first case five lines go: the bare word, 30 February, the nan reading, the line with six
// fields instead of seven and the blank line; the good reading and the run end after them still
// count. A quoted detail may span a line break and remain one line, whereas a quote never closed
// takes the rest of the file with it and counts as one skipped line. A header without lines is a
// valid day with no runs, not a skipped file.
INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedRecords,
    ::testing::Values(
        DamageCase{"DamagedLines",
                   "2031-03-05.csv",
                   kHeader + kRunStart + "garbage\r\n" +
                       "2031-02-30T09:00:01.000+01:00,1,temperature,450.0,40.0,100.0,\r\n" +
                       "2031-03-05T09:00:01.000+01:00,1,temperature,450.0,40.0,nan,\r\n" +
                       "2031-03-05T09:00:01.000+01:00,1,temperature,450.0,40.0,100.0\r\n" + "\r\n" +
                       kReading + kRunEnd,
                   {"completed"},
                   0,
                   5},
        DamageCase{"AnEventNoVersionWrites",
                   "2031-03-05.csv",
                   kHeader + kRunStart +
                       "2031-03-05T09:00:01.000+01:00,1,calibrated,450.0,40.0,,\r\n" + kRunEnd,
                   {"completed"},
                   0,
                   1},
        DamageCase{"HalfWrittenLastLine",
                   "2031-03-05.csv",
                   kHeader + kRunStart + kReading + "2031-03-05T09:00:02.000+01:00,1,tempe",
                   {"in progress"},
                   0,
                   1},
        DamageCase{
            "QuotedDetailWithSeparatorsAndLineBreaks",
            "2031-03-05.csv",
            kHeader + kRunStart +
                "2031-03-05T09:00:01.000+01:00,1,error,450.0,40.0,,\"a, \"\"b\"\"\r\nc\"\r\n" +
                "2031-03-05T09:00:02.000+01:00,1,run end,450.0,40.0,,\"controller error "
                "X\"\r\n",
            {"controller error X"},
            0,
            0},
        DamageCase{
            "AnOpenQuoteRunsToTheEnd",
            "2031-03-05.csv",
            kHeader + kRunStart + "2031-03-05T09:00:01.000+01:00,1,error,450.0,40.0,,\"a\r\n",
            {"in progress"},
            0,
            1},
        // Readings no heater gives, but that read as numbers: the heating rate between them
        // is a figure all the same.
        DamageCase{"ReadingsAtTheEndsOfAFloat",
                   "2031-03-05.csv",
                   kHeader + kRunStart +
                       "2031-03-05T09:00:01.000+01:00,1,temperature,450.0,40.0,-3e38,\r\n" +
                       "2031-03-05T09:00:02.000+01:00,1,temperature,450.0,40.0,3e38,\r\n" + kRunEnd,
                   {"completed"},
                   0,
                   0},
        DamageCase{"NotARunRecord", "2031-03-05.csv", "name,address\r\nAda,London\r\n", {}, 1, 0},
        DamageCase{"BinaryBytes", "2031-03-05.csv", QByteArray("\0\x01\xff\"\n,", 6), {}, 1, 0},
        DamageCase{"EmptyFile", "2031-03-05.csv", "", {}, 1, 0},
        DamageCase{"HeaderOnly", "2031-03-05.csv", kHeader, {}, 0, 0},
        DamageCase{"OtherFilesAreNotLookedAt", "notes.txt", "hello", {}, 0, 0},
        // The link's lines carry the last run's number; before the first run, 0.
        DamageCase{"TheLinksOwnLinesAreNotARun",
                   "2031-03-05.csv",
                   kHeader + "2031-03-05T08:00:00.000+01:00,0,open,450.0,40.0,,\r\n" +
                       "2031-03-05T08:00:01.000+01:00,0,ready,450.0,40.0,,\r\n" + kRunStart +
                       kRunEnd + "2031-03-05T10:00:00.000+01:00,1,close,450.0,40.0,,\r\n",
                   {"completed"},
                   0,
                   0},
        DamageCase{"UtcAndWholeSecondTimes",
                   "2031-03-05.csv",
                   kHeader + "2031-03-05T08:00:00Z,1,run start,450.0,40.0,,trap\n" +
                       "2031-03-05T08:00:01.5Z,1,run end,450.0,40.0,,completed\n",
                   {"completed"},
                   0,
                   0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RecordFolder, FollowsNewRunsAndFilesThatGo) {
    trapRun(100);
    ASSERT_TRUE(history.update());
    // The return value says whether anything changed, so a second call with the files untouched
    // gives false.
    EXPECT_FALSE(history.update());
    trapRun(100, "aborted by the operator");
    ASSERT_TRUE(history.update());
    EXPECT_EQ(outcomes(), (std::vector<std::string>{"completed", "aborted by the operator"}));

    now = now.addDays(1);
    trapRun(100);
    history.update();
    EXPECT_EQ(history.runs().size(), 3u);
    // Runs are dropped along with their file: the two of the first day go, and the one of the next
    // day stays.
    QFile::remove(folder.filePath("2031-03-04.csv"));
    ASSERT_TRUE(history.update());
    EXPECT_EQ(history.runs().size(), 1u);
    EXPECT_EQ(history.counts().dayFiles, 1);
}

// What a history tells of its runs, their places in the files included.
std::string told(const RunHistory& history) {
    std::string all;
    const auto figure = [](const auto& value) {
        return value ? std::to_string(static_cast<double>(*value)) : std::string("-");
    };
    for (const RecordedRun& run : history.runs()) {
        all += std::to_string(run.run) + " " +
               run.started.toString(Qt::ISODateWithMs).toStdString() + " " + run.kind + " " +
               run.outcome + " " + figure(run.soakSeconds) + " " + figure(run.secondsToSetPoint1) +
               " " + figure(run.peakDegrees) + " " + figure(run.coolDownSeconds) + " " +
               figure(run.heatingRate);
        for (const RecordedRun::Stretch& stretch : run.stretches) {
            all += " " + QFileInfo(QString::fromStdString(stretch.file)).fileName().toStdString() +
                   "@" + std::to_string(stretch.begin) + "-" + std::to_string(stretch.end);
        }
        all += "\n";
    }
    return all;
}

// What else comes into today's file: before the history first reads it (a killed program's last
// line, say), or while it follows the record.
struct OtherWriter {
    const char* name;
    QByteArray bytes;
    bool beforeTheFirstRead = false;
};

class LinesTaken : public RecordFolder, public ::testing::WithParamInterface<OtherWriter> {};

// The history following the record line by line tells what a reading of the files tells, and
// has nothing left to read; where the files hold more than it was given (another program
// wrote, a line was cut short before), it reads them again as a run starts or ends.
TEST_P(LinesTaken, TellWhatTheFilesTell) {
    // Appends behind the record's back: the history is not handed these bytes, so it can learn of
    // them only by reading the file.
    const auto otherWrites = [&] {
        QFile file(folder.filePath("2031-03-04.csv"));
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write(GetParam().bytes);
    };
    trapRun(50);
    if (GetParam().beforeTheFirstRead) otherWrites();
    history.update();
    // Turned on only after the first update(), so the first run comes from the file and the later
    // ones from take(). The test thus also covers the passage from one to the other.
    following = true;
    trapRun(40);
    if (!GetParam().beforeTheFirstRead) otherWrites();
    // Aborted while heating, then a run past midnight into a file of its own.
    record.startRun();
    line(RunEvent::RunStart, {}, "trap");
    line(RunEvent::Temperature, 100);
    after(5);
    line(RunEvent::Abort, {}, "operator");
    after(30);
    line(RunEvent::EndOfAnalysis);
    line(RunEvent::RunEnd, {}, "aborted by the operator (detector lost)");
    // Ten seconds before midnight at 30 degrees a second, the readings of 40 to 280 go into the
    // file of 4 March and those from 310 on into the next, so the file changes in the middle of
    // heating.
    now = QDateTime(QDate(2031, 3, 4), QTime(23, 59, 50), Qt::OffsetFromUTC, 3600);
    trapRun(30);

    // A second history that never followed anything reads the finished files from the start and
    // serves as the reference.
    RunHistory read;
    read.setFolder(folder.path().toStdString());
    read.update();
    EXPECT_EQ(told(history), told(read));
    EXPECT_EQ(history.runs().size(), read.runs().size());
    // Must stay after the comparison: update() would bring a lagging history up to date and hide
    // the difference.
    EXPECT_FALSE(history.update()) << "the history was behind the files";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LinesTaken,
    ::testing::Values(OtherWriter{"NothingElse", ""},
                      OtherWriter{
                          "AnotherProgramsRun",
                          "2031-03-04T09:30:00.000+01:00,40,run start,450.0,40.0,,trap\r\n"
                          "2031-03-04T09:30:05.000+01:00,40,run end,450.0,40.0,,completed\r\n"},
                      OtherWriter{"ALineCutShort", "2031-03-04T09:30:00.000+01:00,40,tempe"},
                      OtherWriter{"ALineCutShortBeforeTheFirstRead",
                                  "2031-03-04T09:10:00.000+01:00,1,tempe", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RecordFolder, ARunsLinesAreNoneOnceItsFileWasReplaced) {
    trapRun(100);
    history.update();
    // A copy, so that the run and its stretches do not depend on the history while the file
    // beneath them changes.
    const RecordedRun run = history.runs().front();
    ASSERT_TRUE(RunHistory::linesOf(run));
    // The new file is well formed and also holds a completed run 1, but in 5 lines where the old
    // one had 52. Lines found at the remembered place would not be this run's, so none may be
    // returned.
    writeFile("2031-03-04.csv", kHeader + kRunStart + kReading + kReading + kReading + kRunEnd);
    EXPECT_FALSE(RunHistory::linesOf(run));
    QFile::remove(folder.filePath("2031-03-04.csv"));
    EXPECT_FALSE(RunHistory::linesOf(run));
}

// Each event is read back from the record as the one written, and a text none spells is none.
TEST(RecordEvents, EachReadsBackAsItselfAndNoOtherTextIsAnEvent) {
    // Covers all events only as long as RunEnd is the last enumerator and the values count up from
    // 0 without gaps; an event added behind it would not be tested.
    for (int value = 0; value <= static_cast<int>(RunEvent::RunEnd); ++value) {
        const auto event = static_cast<RunEvent>(value);
        EXPECT_EQ(eventOf(eventText(event)), event) << eventText(event);
    }
    // The match is exact: "run start" is an event's text, but a capital letter or a trailing space
    // makes it none.
    for (const char* text : {"", "Run start", "run start ", "soak"}) EXPECT_FALSE(eventOf(text));
}

struct TimeCase {
    const char* text;
    // Empty where the text must be refused; the offset is then not looked at.
    std::optional<std::int64_t> epochMilliseconds;
    int offsetSeconds;
};

TEST(RecordTime, ReadsTheTimesTheRecordWritesAndNothingElse) {
    // The first three name the same instant but for 250 ms: 09:00 at +01:00, 08:00 UTC and 02:30
    // at -05:30, whose offset is -(5 × 3600 + 30 × 60) = -19800 s. A fraction may have one digit,
    // .5 being 500 ms, and a time before 1970 is negative. Refused are days and hours that do not
    // exist, a missing offset, a point without digits, a space for the T, a one-digit offset hour
    // and an offset of 15 hours.
    const TimeCase cases[] = {
        {"2031-03-04T09:00:00.000+01:00", 1930377600000, 3600},
        {"2031-03-04T08:00:00.000Z", 1930377600000, 0},
        {"2031-03-04T02:30:00.250-05:30", 1930377600250, -19800},
        {"2031-03-04T08:00:00.5+00:00", 1930377600500, 0},
        {"2032-02-29T00:00:00Z", 1961625600000, 0},
        {"1969-12-31T23:59:59.000Z", -1000, 0},
        {"2031-02-29T00:00:00Z", {}, 0},
        {"2031-03-04T24:00:00Z", {}, 0},
        {"2031-03-04T09:00:00.000", {}, 0},
        {"2031-03-04T09:00:00.+01:00", {}, 0},
        {"2031-03-04 09:00:00Z", {}, 0},
        {"2031-03-04T09:00:00+1:00", {}, 0},
        {"2031-03-04T09:00:00+15:00", {}, 0},
        {"", {}, 0},
    };
    for (const TimeCase& time : cases) {
        std::int64_t milliseconds = 0;
        int offset = 0;
        const bool read = parseRecordTime(time.text, milliseconds, offset);
        EXPECT_EQ(read, time.epochMilliseconds.has_value()) << time.text;
        // Both are tested because EXPECT_EQ lets the test go on: a text read against expectation
        // has no value to dereference.
        if (read && time.epochMilliseconds) {
            EXPECT_EQ(milliseconds, *time.epochMilliseconds) << time.text;
            EXPECT_EQ(offset, time.offsetSeconds) << time.text;
        }
    }
}

// Heating rates, oldest first, each a completed trap run unless said.
struct HealthCase {
    const char* name;
    std::vector<double> rates;
    bool judged;
    bool slower;
};

TEST(HeaterHealthRule, JudgesTheLatestRunsAgainstTheUsualOnes) {
    // With five latest rates this makes 35, which is enough to judge, while the first case stops
    // at 34 and is not judged although its rates are low.
    const std::vector<double> usual(30, 10.0);
    const auto with = [&](std::vector<double> latest) {
        std::vector<double> all = usual;
        all.insert(all.end(), latest.begin(), latest.end());
        return all;
    };
    // The median of the five added rates tells the cases apart. For 7, 7.5, 6, 8 and 7.9 it is
    // 7.5, slower than the usual 10; two rates of 2 among three of 10 leave it at 10, and three of
    // 7 bring it down to 7. A median of exactly 8 is not yet slower.
    const HealthCase cases[] = {
        {"too few runs to judge", std::vector<double>(34, 5.0), false, false},
        {"as usual", with({10, 9.5, 10.5, 10, 9}), true, false},
        {"markedly slower", with({7, 7.5, 6, 8, 7.9}), true, true},
        {"one odd run", with({10, 10, 2, 10, 10}), true, false},
        {"two odd runs", with({10, 2, 2, 10, 10}), true, false},
        {"three slow runs", with({10, 10, 7, 7, 7}), true, true},
        {"just at the bound", with({8, 8, 8, 8, 8}), true, false},
        {"older slow runs are forgotten",
         [&] {
             std::vector<double> all(10, 2.0);
             all.insert(all.end(), 30, 10.0);
             all.insert(all.end(), 5, 9.0);
             return all;
         }(),
         true, false},
    };
    for (const HealthCase& health : cases) {
        std::vector<RecordedRun> runs;
        for (const double rate : health.rates) {
            RecordedRun run;
            run.kind = "trap";
            // A run the detector did not follow heated the trap all the same.
            run.outcome = runs.size() % 2 ? "completed (detector lost)" : "completed";
            run.heatingRate = rate;
            runs.push_back(run);
            // Runs that do not count, between them.
            run.outcome = "aborted by the operator (detector silent)";
            // push_back stored a copy, so reusing `run` leaves the counted one alone. The rate of
            // 0.1 stays for the tune run as well: if either were counted, the medians would drop
            // and the cases would fail.
            run.heatingRate = 0.1;
            runs.push_back(run);
            run.kind = "tune SP1";
            run.outcome = "completed";
            runs.push_back(run);
        }
        const HeaterHealth judged = judgeHeater(runs, HeaterHealthRule{});
        EXPECT_EQ(judged.latestMedian.has_value(), health.judged) << health.name;
        EXPECT_EQ(judged.slower, health.slower) << health.name;
        // One run in three counts, so the number must equal that of the rates. It is reported even
        // when there are too few to judge.
        EXPECT_EQ(judged.runsJudged, static_cast<int>(health.rates.size())) << health.name;
    }
}

}  // namespace
}  // namespace kyrno::testing
