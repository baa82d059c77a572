/*
 * Checks how RunTrace builds one run's readings, gaps, soak windows, marks and set point steps out
 * of a stream of timed events. The fixture's event() and reading() both feed the same trace, and
 * the tests look at the Change each call returns as well as at the lists the trace holds
 * afterwards. Nothing is recorded until a RunStart, and a further RunStart clears what the run
 * before it left. The tests of size take their limits from kMaxReadings and kMaxMarks, so they
 * follow those constants.
 */
#include <gtest/gtest.h>

#include <QTimeZone>
#include <cmath>
#include <limits>

#include "RunTrace.h"

namespace kyrno::testing {
namespace {

// Stands for the missing temperature of an event that carries none, and for a poll that got no
// value. NaN is unequal even to itself, so it can't be found with ==.
constexpr float kNoReading = std::numeric_limits<float>::quiet_NaN();

// Run events as the window gives them, at whole seconds from 09:00 on a clock the test moves.
class Trace : public ::testing::Test {
protected:
    RunTrace::Change event(double atSeconds, RunEvent name, const char* detail = "",
                           float setPoint1 = 450, float setPoint2 = 40) {
        return trace.add(at(atSeconds), run, name, setPoint1, setPoint2, kNoReading, detail);
    }
    RunTrace::Change reading(double atSeconds, float degrees, float setPoint1 = 450) {
        return trace.add(at(atSeconds), run, RunEvent::Temperature, setPoint1, 40, degrees, "");
    }
    // Fractions of a second survive to the millisecond: 3.4 becomes 3400 ms after the start.
    QDateTime at(double seconds) const {
        return start.addMSecs(static_cast<qint64>(seconds * 1000));
    }
    std::vector<RunEvent> markNames() const {
        std::vector<RunEvent> names;
        for (const RunTrace::Mark& mark : trace.marks()) names.push_back(mark.event);
        return names;
    }

    // A fixed offset of 3600 s from UTC, so neither the machine's own zone nor a daylight saving
    // change can shift the times.
    QDateTime start{QDate(2031, 3, 4), QTime(9, 0), QTimeZone(3600)};
    int run = 1;
    RunTrace trace;
};

// A stretch without readings (the keypad locked for a write, a silent controller) is a gap from
// the last reading to the next; the poll's own second between readings is not, nor is a reading
// the controller could not give.
TEST_F(Trace, AStretchWithoutReadingsIsAGapFromTheLastReadingToTheNext) {
    // The gap runs 3.4 to 10.5: the empty reading at 5.0 neither ends it nor moves its start. The
    // 1.4 s between 2 and 3.4 is still an ordinary poll.
    event(0, RunEvent::RunStart, "trap");
    EXPECT_EQ(reading(1, 41), RunTrace::Change::Reading);
    EXPECT_EQ(reading(2, 42), RunTrace::Change::Reading);
    EXPECT_EQ(reading(3.4, 43), RunTrace::Change::Reading) << "a poll late by a little";
    EXPECT_EQ(reading(5.0, kNoReading), RunTrace::Change::None);
    EXPECT_EQ(reading(10.5, 200), RunTrace::Change::Marked) << "the gap is drawn";
    reading(11.5, 220);
    reading(20, 450);
    ASSERT_EQ(trace.gaps().size(), 2u);
    EXPECT_DOUBLE_EQ(trace.gaps()[0].start, 3.4);
    EXPECT_DOUBLE_EQ(trace.gaps()[0].end, 10.5);
    EXPECT_DOUBLE_EQ(trace.gaps()[1].start, 11.5);
    EXPECT_DOUBLE_EQ(trace.gaps()[1].end, 20);

    // The run before this is still live and has the same number; the RunStart alone is what begins
    // a fresh trace.
    event(30, RunEvent::RunStart, "trap");
    EXPECT_TRUE(trace.gaps().empty()) << "a new run starts without the last one's gaps";
    reading(37, 41);
    EXPECT_TRUE(trace.gaps().empty()) << "no gap before a run's first reading";
}

// The write of set point 1 before a run's first reading is a stretch without readings of its
// own; the readings go to the line in pieces split at every gap, thinned or not.
TEST_F(Trace, TheOpeningAndTheGapsSplitTheLineIntoPieces) {
    event(0, RunEvent::RunStart, "trap");
    EXPECT_FALSE(trace.opening()) << "not yet longer than a poll's";
    // Until a reading comes, the opening's end moves with the latest event: 5 here, then 7 once
    // the first reading arrives.
    event(5, RunEvent::SoakStart);
    ASSERT_TRUE(trace.opening()) << "still no reading";
    EXPECT_DOUBLE_EQ(trace.opening()->end, 5);
    EXPECT_EQ(reading(7, 41), RunTrace::Change::Marked) << "the opening ends: it is drawn";
    reading(8, 42);
    reading(16, 100);
    reading(17, 110);
    reading(26, 200);
    EXPECT_DOUBLE_EQ(trace.opening()->end, 7);
    // The readings stand at 7, 8, 16, 17 and 26 s, with gaps 8 to 16 and 17 to 26. Pieces are
    // half-open index ranges, so they are [0, 2), [2, 4) and [4, 5), and a single reading still
    // makes a piece.
    const std::vector<RunTrace::Piece> pieces = trace.pieces();
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_EQ(std::make_pair(pieces[0].begin, pieces[0].end), std::make_pair(0ul, 2ul));
    EXPECT_EQ(std::make_pair(pieces[1].begin, pieces[1].end), std::make_pair(2ul, 4ul));
    EXPECT_EQ(std::make_pair(pieces[2].begin, pieces[2].end), std::make_pair(4ul, 5ul));

    event(30, RunEvent::RunStart, "trap");
    reading(31, 41);
    EXPECT_FALSE(trace.opening()) << "a first reading within a poll";
    // Thinned, a gap still splits the readings kept on either side of it.
    double at = 31;
    // With the reading at 31 this gives kMaxReadings + 2 of them, enough to force a thinning
    // before the gap of 9 s comes.
    for (std::size_t index = 0; index <= RunTrace::kMaxReadings; ++index) reading(at += 1, 100);
    reading(at += 9, 100);
    for (int index = 0; index < 4; ++index) reading(at += 1, 100);
    ASSERT_EQ(trace.gaps().size(), 1u);
    ASSERT_EQ(trace.pieces().size(), 2u);
    // The readings at the gap's very edges may have been thinned out, so the pieces are only held
    // to lie on their own side of its end, not to touch it.
    EXPECT_LT(trace.readings()[trace.pieces()[0].end - 1].seconds, trace.gaps()[0].end);
    EXPECT_GE(trace.readings()[trace.pieces()[1].begin].seconds, trace.gaps()[0].end);
}

TEST_F(Trace, GapsAreFoundAmongThinnedReadingsAndStayBounded) {
    event(0, RunEvent::RunStart, "trap");
    double at = 0;
    // One reading more than the bound, so the kept ones are now 2 s apart. That spacing must not
    // count as a gap, since the readings still arrived every second.
    for (std::size_t index = 0; index <= RunTrace::kMaxReadings; ++index) reading(at += 1, 100);
    ASSERT_EQ(trace.gaps().size(), 0u);
    // Every second reading is kept now; a gap still ends at the first reading after it.
    for (std::size_t index = 0; index < RunTrace::kMaxMarks + 10; ++index) {
        reading(at += 1, 100);
        reading(at += 5, 100);
    }
    // Ten gaps more than the bound were made; the last one held must be the newest, with its full
    // 5 s.
    ASSERT_EQ(trace.gaps().size(), RunTrace::kMaxMarks);
    EXPECT_DOUBLE_EQ(trace.gaps().back().end, at);
    EXPECT_DOUBLE_EQ(trace.gaps().back().end - trace.gaps().back().start, 5);
}

TEST_F(Trace, AWholeRunGivesReadingsSoakWindowMarksAndSetPoints) {
    EXPECT_EQ(event(-30, RunEvent::Open), RunTrace::Change::None) << "before any run";
    EXPECT_EQ(event(-5, RunEvent::Ready), RunTrace::Change::None);
    EXPECT_FALSE(trace.hasRun());

    EXPECT_EQ(event(0, RunEvent::RunStart, "trap"), RunTrace::Change::Started);
    EXPECT_EQ(reading(1, 41), RunTrace::Change::Reading);
    EXPECT_EQ(reading(2, 200), RunTrace::Change::Reading);
    EXPECT_EQ(event(3, RunEvent::SoakStart), RunTrace::Change::Marked);
    reading(4, 450);
    EXPECT_EQ(event(48, RunEvent::SoakEnd), RunTrace::Change::Marked);
    reading(49, 300);
    event(60, RunEvent::TemperatureDown);
    event(61, RunEvent::EndOfAnalysis);

    EXPECT_TRUE(trace.hasRun());
    EXPECT_FALSE(trace.live());
    EXPECT_EQ(trace.run(), 1);
    EXPECT_EQ(trace.kind(), "trap");
    EXPECT_EQ(trace.startedAt(), start);
    EXPECT_DOUBLE_EQ(trace.lastSeconds(), 61);
    // The readings at 1, 2, 4 and 49 s; the other events carry no temperature and add none.
    ASSERT_EQ(trace.readings().size(), 4u);
    EXPECT_DOUBLE_EQ(trace.readings()[1].seconds, 2);
    EXPECT_EQ(trace.readings()[1].degrees, 200);
    ASSERT_EQ(trace.soaks().size(), 1u);
    EXPECT_DOUBLE_EQ(trace.soaks()[0].start, 3);
    EXPECT_EQ(trace.soaks()[0].end, 48.0);
    EXPECT_EQ(markNames(),
              (std::vector<RunEvent>{RunEvent::RunStart, RunEvent::SoakStart, RunEvent::SoakEnd,
                                     RunEvent::TemperatureDown, RunEvent::EndOfAnalysis}));
    // A mark sits on the temperature line: the latest reading, set point 2 before any.
    EXPECT_EQ(trace.marks()[0].degrees, 40);
    EXPECT_EQ(trace.marks()[1].degrees, 200);
    // Every event carried the same pair of set points, so only the first made a step.
    ASSERT_EQ(trace.setPoints().size(), 1u);
    EXPECT_EQ(trace.setPoints()[0].setPoint1, 450);
    EXPECT_EQ(trace.setPoints()[0].setPoint2, 40);
}

TEST_F(Trace, TheLastRunStaysUntilTheNextStarts) {
    event(0, RunEvent::RunStart, "trap");
    reading(1, 41);
    event(2, RunEvent::EndOfAnalysis);
    // What follows a run's end is not part of it.
    EXPECT_EQ(event(3, RunEvent::Ready), RunTrace::Change::None);
    EXPECT_EQ(reading(4, 39), RunTrace::Change::None);
    EXPECT_EQ(event(5, RunEvent::Close), RunTrace::Change::None);
    EXPECT_EQ(trace.readings().size(), 1u);
    EXPECT_EQ(trace.marks().size(), 2u);

    run = 2;
    EXPECT_EQ(event(100, RunEvent::RunStart, "tune SP2"), RunTrace::Change::Started);
    EXPECT_TRUE(trace.live());
    EXPECT_EQ(trace.run(), 2);
    EXPECT_EQ(trace.kind(), "tune SP2");
    EXPECT_TRUE(trace.readings().empty());
    EXPECT_EQ(markNames(), std::vector<RunEvent>{RunEvent::RunStart});
    reading(101, 42);
    EXPECT_DOUBLE_EQ(trace.readings()[0].seconds, 1) << "times count from the new run's start";
}

// A run whose controller's line went ends without its end of analysis: at its end line, or at
// the line's close.
TEST_F(Trace, ASoakCutShortByTheEndOfTheRunIsClosedThere) {
    // Both passes use the one trace. The second RunStart is back at 0 s, earlier than the last
    // event, and still begins a run at time 0.
    for (const RunEvent end : {RunEvent::RunEnd, RunEvent::Close}) {
        SCOPED_TRACE(static_cast<int>(end));
        event(0, RunEvent::RunStart, "trap");
        event(10, RunEvent::SoakStart);
        event(20, RunEvent::Abort, "line lost");
        EXPECT_FALSE(trace.soaks()[0].end) << "an abort cools down first; the soak is not over";
        event(30, end);
        EXPECT_EQ(trace.soaks()[0].end, 30.0);
        EXPECT_FALSE(trace.live());
        EXPECT_EQ(trace.marks()[2].detail, "line lost");
        EXPECT_EQ(event(31, RunEvent::Close), RunTrace::Change::None);
    }
}

TEST_F(Trace, ChangedSetPointsStartANewStepAndAskForMoreThanAReading) {
    event(0, RunEvent::RunStart, "trap");
    reading(1, 41);
    // Set point 1 falls from 450 to 400 with this reading, so the answer is Marked where an
    // unchanged pair would give Reading.
    EXPECT_EQ(reading(2, 42, 400), RunTrace::Change::Marked);
    ASSERT_EQ(trace.setPoints().size(), 2u);
    EXPECT_DOUBLE_EQ(trace.setPoints()[1].seconds, 2);
    EXPECT_EQ(trace.setPoints()[1].setPoint1, 400);
}

TEST_F(Trace, TimeNeverGoesBackWhenTheClockIsSetBack) {
    event(0, RunEvent::RunStart, "trap");
    reading(10, 41);
    reading(5, 42);
    // The reading stamped 5 s is kept, but at the latest time already reached, so times in the
    // list never decrease.
    EXPECT_DOUBLE_EQ(trace.readings()[1].seconds, 10);
}

TEST_F(Trace, AnyLongRunStaysWholeWithinTheBoundAtAnEvenStep) {
    event(0, RunEvent::RunStart, "trap");
    // Each thinning doubles the step and so the time the bound covers. They fall at about 1, 2 and
    // 4 times kMaxReadings seconds, and the next would come near 8 times, past the 5 used here:
    // three thinnings, and a step of 2 x 2 x 2 = 8 s.
    constexpr int kReadings = 5 * static_cast<int>(RunTrace::kMaxReadings);
    int thinnings = 0;
    for (int second = 1; second <= kReadings; ++second) {
        if (reading(second, static_cast<float>(second % 500)) == RunTrace::Change::Thinned) {
            ++thinnings;
        }
        ASSERT_LE(trace.readings().size(), RunTrace::kMaxReadings);
    }
    EXPECT_EQ(thinnings, 3);
    const std::vector<RunTrace::Reading>& readings = trace.readings();
    EXPECT_DOUBLE_EQ(readings.front().seconds, 1) << "the start of the run stays";
    EXPECT_GE(readings.back().seconds, kReadings - 8) << "and its latest part is there";
    for (std::size_t index = 1; index < readings.size(); ++index) {
        ASSERT_DOUBLE_EQ(readings[index].seconds - readings[index - 1].seconds, 8) << index;
    }
}

TEST_F(Trace, MarksSoakWindowsAndSetPointStepsAreBounded) {
    event(0, RunEvent::RunStart, "trap");
    // Two events make a soak, so three times the bound gives one and a half times as many soaks as
    // are kept. The count must be even for the last event to be a SoakEnd, which holds only while
    // kMaxMarks is even.
    const int many = static_cast<int>(RunTrace::kMaxMarks) * 3;
    for (int step = 1; step <= many; ++step) {
        // Set point 1 rises by one with each event, so each asks for a new set point step as well
        // as a mark.
        event(step, step % 2 ? RunEvent::SoakStart : RunEvent::SoakEnd, "",
              300.0f + static_cast<float>(step));
    }
    EXPECT_EQ(trace.marks().size(), RunTrace::kMaxMarks);
    EXPECT_EQ(trace.marks().back().event, RunEvent::SoakEnd) << "the newest are kept";
    EXPECT_EQ(trace.soaks().size(), RunTrace::kMaxMarks);
    EXPECT_EQ(trace.soaks().back().end, static_cast<double>(many));
    EXPECT_EQ(trace.setPoints().size(), RunTrace::kMaxMarks);
    EXPECT_EQ(trace.setPoints().back().setPoint1, 300.0f + static_cast<float>(many))
        << "past the bound the last step takes the newest set points";
}

}  // namespace
}  // namespace kyrno::testing
