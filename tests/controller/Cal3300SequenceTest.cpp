#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>

#include "ControllerBench.h"

namespace kyrno::testing {
namespace {

using namespace std::chrono_literals;
using Texts = std::vector<std::string>;

class Cal3300Sequence : public ControllerBench {
protected:
    // The first frames the controller heard from a time on.
    Texts firstFrames(Duration from, std::size_t count) const {
        Texts frames = frameTextsSince(from);
        if (frames.size() > count) frames.resize(count);
        return frames;
    }
    // Runs a call and returns the frames it sent.
    Texts framesOf(const std::function<void()>& call) {
        const Duration from = runtime.elapsed();
        call();
        runtime.waitFor(50ms);
        return frameTextsSince(from);
    }
    double displayedDegrees(const Seen& event) const { return std::stod(event.display); }

    static Texts locked(const Texts& writes) {
        Texts frames{"768=5", "5376=0"};
        frames.insert(frames.end(), writes.begin(), writes.end());
        frames.insert(frames.end(), {"768=6", "5632=0", "R127", "R28"});
        return frames;
    }
};

TEST_F(Cal3300Sequence, AWholeHeatingRunRaisesEveryEventInOrderAtItsTime) {
    cal->setRampOn(true);
    const auto wallStart = std::chrono::steady_clock::now();
    openAndRead();
    const Texts initialise = framesOf([this] { cal->Initialse(); });
    ASSERT_TRUE(runUntilEvent("Ready", 60s));
    const Texts start = framesOf([this] { cal->StartSequence(); });
    const Duration started = runtime.elapsed();
    ASSERT_TRUE(runUntilEvent("EndAnalysis", 10min));
    const auto wall = std::chrono::steady_clock::now() - wallStart;
    const Duration run = runtime.elapsed();

    EXPECT_EQ(initialise, locked({"133=140", "395=9", "396=3", "397=20", "980=0", "127=400"}));
    EXPECT_EQ(start, locked({"133=250", "395=3", "396=1", "397=20", "980=1", "127=4500"}));
    ASSERT_EQ(eventNames(),
              (Texts{"Ready", "StartSoakTime", "EndSoakTime", "TemperatureDown", "EndAnalysis"}));
    const Seen& ready = events[0];
    const Seen& soak = events[1];
    const Seen& soakEnd = events[2];
    const Seen& down = events[3];
    const Seen& end = events[4];
    EXPECT_EQ(ready.display, " 40.0");
    EXPECT_LT(ready.at, started);
    EXPECT_EQ(soak.display, "450.0");
    EXPECT_EQ(soakEnd.at - soak.at, ticks(810));
    EXPECT_EQ(firstFrames(soakEnd.at, 12),
              locked({"133=140", "395=9", "396=3", "397=20", "980=0", "127=400"}));
    EXPECT_GT(displayedDegrees(down), 40.0);
    EXPECT_LE(displayedDegrees(down), 50.0);
    EXPECT_EQ(end.display, " 40.0");
    EXPECT_TRUE(selectEnabled());

    std::printf("[ figures  ] whole heating run: %.1f s of virtual time in %.1f ms of wall time\n",
                std::chrono::duration<double>(run).count(),
                std::chrono::duration<double, std::milli>(wall).count());
    EXPECT_LT(wall, 1s);

    // The idle time-out follows the end of the run.
    ASSERT_TRUE(runUntilEvent("Idle", ticks(64800) + 10s));
    EXPECT_EQ(events.back().at - end.at, ticks(64800));
}

TEST_F(Cal3300Sequence, InitialseWithTheTrapAlreadyWarmIsReadyAtTheFirstReading) {
    controller.setRegister(127, 600);
    controller.setTemperature(60.0);
    openAndRead();
    cal->Initialse();
    const Duration returned = runtime.elapsed();
    runtime.waitFor(200ms);
    ASSERT_EQ(eventNames(), Texts{"Ready"});
    EXPECT_LT(events[0].at - returned, 100ms);
    EXPECT_TRUE(cal->Active);
}

TEST_F(Cal3300Sequence, IdleFollowsReadyAfter64800TicksAndTheDisplayTurnsOlive) {
    initialiseToReady();
    EXPECT_EQ(litColor(), QColor(0, 255, 0));
    ASSERT_TRUE(runUntilEvent("Idle", ticks(64800) + 10s));
    EXPECT_EQ(events.back().at - events.front().at, ticks(64800));
    EXPECT_EQ(litColor(), QColor(128, 128, 0));

    // Olive it stays through a run, until the controller is made ready again.
    cal->StartSequence();
    ASSERT_TRUE(runUntilEvent("EndAnalysis", 10min));
    EXPECT_EQ(litColor(), QColor(128, 128, 0));
    cal->Initialse();
    ASSERT_TRUE(runUntilEvent("Ready", 60s));
    EXPECT_EQ(litColor(), QColor(0, 255, 0));
}

TEST_F(Cal3300Sequence, ATrapThatNeverGetsHotRaisesErrorHOnceAndTheRunGoesOn) {
    initialiseToReady();
    controller.setHeaterLimit(300.0);
    cal->StartSequence();
    const Duration started = runtime.elapsed();
    ASSERT_TRUE(runUntilEvent("ErrorH", ticks(10800) + 10s));
    EXPECT_EQ(events.back().at - started, ticks(10800));

    controller.setHeaterLimit(1000.0);
    ASSERT_TRUE(runUntilEvent("EndAnalysis", 10min));
    EXPECT_EQ(eventNames(), (Texts{"Ready", "ErrorH", "StartSoakTime", "EndSoakTime",
                                   "TemperatureDown", "EndAnalysis"}));
}

// Abort ends the heating at once; a trap that is hot afterwards starts no soak, and the
// heating-time limit no longer applies.
TEST_F(Cal3300Sequence, AbortWhileHeatingGoesStraightToTheCoolDown) {
    initialiseToReady();
    cal->StartSequence();
    const Duration started = runtime.elapsed();
    runtime.waitFor(10s);
    const Duration aborted = runtime.elapsed();
    const Texts abort = framesOf([this] { cal->Abort(); });
    controller.setTemperature(460.0);
    ASSERT_TRUE(runUntilEvent("EndAnalysis", 10min));
    runUntil([] { return false; }, started + ticks(10800) + 10s - runtime.elapsed());

    EXPECT_EQ(abort, locked({"133=140", "395=9", "396=3", "397=20", "980=0", "127=400"}));
    EXPECT_EQ(eventNames(), (Texts{"Ready", "EndSoakTime", "TemperatureDown", "EndAnalysis"}));
    EXPECT_EQ(events[1].at, aborted);
}

TEST_F(Cal3300Sequence, AbortWhileSoakingEndsTheSoakOnce) {
    initialiseToReady();
    cal->StartSequence();
    ASSERT_TRUE(runUntilEvent("StartSoakTime", 3min));
    runtime.waitFor(10s);
    cal->Abort();
    ASSERT_TRUE(runUntilEvent("EndAnalysis", 10min));
    runtime.waitFor(60s);
    EXPECT_EQ(eventNames(),
              (Texts{"Ready", "StartSoakTime", "EndSoakTime", "TemperatureDown", "EndAnalysis"}));
}

// The host waits while it hears of the soak's end (the window tells the detector, with its
// pacing): a reading at set point 2 meanwhile ends no cool-down before set point 2 went out.
TEST_F(Cal3300Sequence, NoCoolDownEndsBeforeItsSetPointTwoWentOut) {
    initialiseToReady();
    cal->StartSequence();
    ASSERT_TRUE(runUntilEvent("StartSoakTime", 3min));
    cal->setOnEndSoakTime([this](TCal3300&) {
        controller.setHeaterLimit(35.0);
        controller.setTemperature(35.0);
        runtime.waitFor(3s);
    });
    std::optional<double> setPointAtTheEnd;
    cal->setOnEndAnalysis([&](TCal3300&) { setPointAtTheEnd = controller.setPoint(); });
    runUntil([&] { return setPointAtTheEnd.has_value(); }, 3min);
    ASSERT_TRUE(setPointAtTheEnd.has_value());
    EXPECT_DOUBLE_EQ(*setPointAtTheEnd, 40.0);
}

// A trap that never got hot, aborted, on a controller answering 0.9 s late: readings at or
// below set point 2 come inside the abort's own write, and the cool-down still ends only once
// set point 2 went out whole.
TEST_F(Cal3300Sequence, ACoolDownEndsOnlyAfterItsSetPointTwoWriteWithALateController) {
    initialiseToReady();
    controller.setAnswerDelay(900ms);
    controller.setHeaterLimit(30.0);
    controller.setTemperature(30.0);
    cal->StartSequence();
    runtime.waitFor(3s);
    std::optional<double> setPointAtTheEnd;
    cal->setOnEndAnalysis([&](TCal3300&) { setPointAtTheEnd = controller.setPoint(); });
    cal->Abort();
    runUntil([&] { return setPointAtTheEnd.has_value(); }, 1min);
    ASSERT_TRUE(setPointAtTheEnd.has_value());
    EXPECT_DOUBLE_EQ(*setPointAtTheEnd, 40.0);
}

// Set point 2 lowered on the front panel during a cool-down reaches the heater with its next
// write: the cool-down ends at the set point 2 the heater holds, not waiting for a temperature
// it will never reach.
TEST_F(Cal3300Sequence, ACoolDownEndsAtTheSetPointTwoTheHeaterWasSent) {
    initialiseToReady();
    cal->StartSequence();
    ASSERT_TRUE(runUntilEvent("EndSoakTime", 5min));
    runtime.waitFor(10s);
    cal->setPoint2 = 35.0f;
    EXPECT_TRUE(runUntilEvent("EndAnalysis", 10min));
    EXPECT_DOUBLE_EQ(controller.setPoint(), 40.0);
}

// Without EndOfSequence the soak ends and starts again for as long as the trap stays hot.
TEST_F(Cal3300Sequence, WithoutEndOfSequenceTheSoakRepeats) {
    cal->EndOfSequence = false;
    initialiseToReady();
    cal->StartSequence();
    ASSERT_TRUE(runUntilEvent("StartSoakTime", 3min));
    runtime.waitFor(ticks(810) * 3 + 5s);
    EXPECT_EQ(eventNames(),
              (Texts{"Ready", "StartSoakTime", "EndSoakTime", "StartSoakTime", "EndSoakTime",
                     "StartSoakTime", "EndSoakTime", "StartSoakTime"}));
    EXPECT_DOUBLE_EQ(controller.setPoint(), 450.0);
}

TEST_F(Cal3300Sequence, IgnoreEndTempEndsTheCoolDownAtItsFirstReading) {
    cal->IgnoreEndTemp = true;
    initialiseToReady();
    cal->StartSequence();
    ASSERT_TRUE(runUntilEvent("EndAnalysis", 5min));
    EXPECT_EQ(eventNames(), (Texts{"Ready", "StartSoakTime", "EndSoakTime", "EndAnalysis"}));
    EXPECT_GT(displayedDegrees(events.back()), 400.0);
}

// A negative set point 2 goes on the wire as 0, never wrapped round to thousands of degrees.
TEST_F(Cal3300Sequence, ANegativeSetPoint2GoesOnTheWireAsZero) {
    cal->setPoint2 = -5.0f;
    openAndRead();
    const Texts frames = framesOf([this] { cal->Initialse(); });
    EXPECT_EQ(frames, locked({"133=140", "395=9", "396=3", "397=20", "980=0", "127=0"}));
    EXPECT_DOUBLE_EQ(controller.setPoint(), 0.0);
}

// Set points stepped on the front panel are sums of tenths in floating point, a hair above or
// below the tenth they go out as, and the controller's heater holds exactly at that tenth: the
// trap is ready, its soak starts and its cool-down ends all the same.
class Cal3300SetPointsOffTheirTenth : public ControllerBench,
                                      public ::testing::WithParamInterface<float> {
protected:
    static float offTheTenth(float degrees, float towards) {
        return std::nextafter(degrees, towards);
    }
};

TEST_P(Cal3300SetPointsOffTheirTenth, AHeaterHoldingAtItsSetPointHasReachedIt) {
    const float towards = GetParam();
    cal->setPoint2 = offTheTenth(40.8f, towards);
    cal->setSetPoint(offTheTenth(120.3f, towards));
    initialiseToReady();
    cal->StartSequence();
    ASSERT_TRUE(runUntilEvent("EndAnalysis", 10min));
    EXPECT_EQ(eventNames(),
              (Texts{"Ready", "StartSoakTime", "EndSoakTime", "TemperatureDown", "EndAnalysis"}));
    EXPECT_DOUBLE_EQ(controller.setPoint(), 40.8);
}

INSTANTIATE_TEST_SUITE_P(AboveAndBelow, Cal3300SetPointsOffTheirTenth,
                         ::testing::Values(std::numeric_limits<float>::infinity(),
                                           -std::numeric_limits<float>::infinity()),
                         [](const ::testing::TestParamInfo<float>& info) {
                             return std::string(info.param > 0 ? "aHairAbove" : "aHairBelow");
                         });

class Cal3300Tuning : public Cal3300Sequence {
protected:
    static constexpr Cal3300Sim::PidValues kTuned{12, 150, 38, 2};
    const TTuneRec kTunedRecord{12, 150, 38, 2};
    const TTuneRec kSp1Defaults{250, 3, 1, 20};
    const TTuneRec kSp2Defaults{140, 9, 3, 20};

    Cal3300Tuning() {
        controller.setTuneDuration(60s);
        controller.setTunedValues(kTuned);
    }
    std::vector<Frame> statusReads(Duration from) const {
        std::vector<Frame> reads;
        for (const Frame& frame : framesSince(from)) {
            if (frame.text == "R393") reads.push_back(frame);
        }
        return reads;
    }
};

TEST_F(Cal3300Tuning, ATuneAtSp1StartsAtSp1AndReadsTheNewPidSetBackIntoSp1) {
    initialiseToReady();
    const Duration from = runtime.elapsed();
    const Texts prepare = framesOf([this] { cal->Tune(1); });
    EXPECT_EQ(prepare, locked({"133=1", "397=20", "127=4500"}));
    EXPECT_FALSE(selectEnabled());

    ASSERT_TRUE(runUntil([this] { return controller.tuning(); }, 3min));
    EXPECT_GE(controller.temperature(), 449.95);
    ASSERT_TRUE(runUntilEvent("EndAnalysis", 10min));

    const Texts frames = frameTextsSince(from);
    EXPECT_EQ(std::count(frames.begin(), frames.end(), "393=3"), 1);
    const Texts readBack{"R133", "R395", "R396", "R397"};
    EXPECT_NE(std::search(frames.begin(), frames.end(), readBack.begin(), readBack.end()),
              frames.end());
    const std::vector<Frame> reads = statusReads(from);
    ASSERT_GE(reads.size(), 3u);
    EXPECT_EQ(reads[1].at - reads[0].at, ticks(18) * 11 + 100ms) << "every 11th poll";

    EXPECT_EQ(cal->Sp1TuneVals, kTunedRecord);
    EXPECT_EQ(cal->Sp2TuneVals, kSp2Defaults);
    EXPECT_EQ(eventNames(), (Texts{"Ready", "EndSoakTime", "TemperatureDown", "EndAnalysis"}));
    const Seen& soakEnd = events[1];
    EXPECT_EQ(firstFrames(soakEnd.at, 12),
              locked({"393=0", "133=140", "395=9", "396=3", "397=20", "127=400"}));
    EXPECT_TRUE(selectEnabled());
}

// With the trap already at its target the tune command goes with the set point, and the first
// reading starts the tune without writing it again.
TEST_F(Cal3300Tuning, ATuneAtSp2WithTheTrapThereStartsAtOnceAndFillsSp2) {
    initialiseToReady();
    const Duration from = runtime.elapsed();
    const Texts prepare = framesOf([this] { cal->Tune(2); });
    EXPECT_EQ(prepare, locked({"133=1", "397=20", "127=400", "393=3"}));
    ASSERT_TRUE(runUntilEvent("EndAnalysis", 5min));

    const Texts frames = frameTextsSince(from);
    EXPECT_EQ(std::count(frames.begin(), frames.end(), "393=3"), 1);
    EXPECT_EQ(cal->Sp2TuneVals, kTunedRecord);
    EXPECT_EQ(cal->Sp1TuneVals, kSp1Defaults);
    EXPECT_EQ(eventNames(), (Texts{"Ready", "EndSoakTime", "EndAnalysis"}));
}

// AbortTune reads nothing back; the tune ends 18 ticks later like a tune that finished, and the
// heating-time limit no longer applies. A later tune from a cold trap starts at its target.
TEST_F(Cal3300Tuning, AbortTuneGoesBackToSp2WithoutReadingThePidSet) {
    initialiseToReady();
    cal->Tune(1);
    const Duration tuneStarted = runtime.elapsed();
    runtime.waitFor(10s);
    const Duration from = runtime.elapsed();
    cal->AbortTune();
    ASSERT_TRUE(runUntilEvent("EndSoakTime", 5s));
    EXPECT_EQ(events.back().at - from, ticks(18));
    ASSERT_TRUE(runUntilEvent("EndAnalysis", 5min));
    runUntil([] { return false; }, tuneStarted + ticks(10800) + 10s - runtime.elapsed());

    const Texts frames = frameTextsSince(from);
    EXPECT_EQ(std::count(frames.begin(), frames.end(), "R133"), 0);
    EXPECT_EQ(std::count(frames.begin(), frames.end(), "393=3"), 0);
    EXPECT_EQ(eventNames(), (Texts{"Ready", "EndSoakTime", "TemperatureDown", "EndAnalysis"}));
    EXPECT_EQ(cal->Sp1TuneVals, kSp1Defaults);

    const Duration again = runtime.elapsed();
    cal->Tune(1);
    ASSERT_TRUE(runUntil([this] { return controller.tuning(); }, 3min));
    const Texts second = frameTextsSince(again);
    EXPECT_EQ(std::count(second.begin(), second.end(), "393=3"), 1);
}

TEST_F(Cal3300Tuning, AbortTuneDuringATuneAtSp2LetsTheNextTuneStartAtSp1) {
    initialiseToReady();
    cal->Tune(2);
    ASSERT_TRUE(runUntil([this] { return controller.tuning(); }, 10s));
    runtime.waitFor(5s);
    cal->AbortTune();
    ASSERT_TRUE(runUntilEvent("EndAnalysis", 5min));
    EXPECT_FALSE(controller.tuning());

    const Duration from = runtime.elapsed();
    const Texts prepare = framesOf([this] { cal->Tune(1); });
    EXPECT_EQ(prepare, locked({"133=1", "397=20", "127=4500"})) << "the trap is cold: no 393 yet";
    ASSERT_TRUE(runUntil([this] { return controller.tuning(); }, 3min));
    const Texts frames = frameTextsSince(from);
    EXPECT_EQ(std::count(frames.begin(), frames.end(), "393=3"), 1);
}

TEST_F(Cal3300Tuning, ATuneThatNeverReachesItsTargetRaisesErrorH) {
    initialiseToReady();
    controller.setHeaterLimit(300.0);
    cal->Tune(1);
    const Duration started = runtime.elapsed();
    ASSERT_TRUE(runUntilEvent("ErrorH", ticks(10800) + 10s));
    EXPECT_EQ(events.back().at - started, ticks(10800));
    EXPECT_FALSE(controller.tuning());
}

}  // namespace
}  // namespace kyrno::testing
