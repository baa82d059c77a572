/*
 * Drives the panel's locked writes against a simulated controller in virtual time and checks the
 * frames, gauge steps, display texts and errors that result. Each test opens the port and reads
 * before the call under test, and where it notes the elapsed time it counts only what was recorded
 * from then on. A locked write runs the clock itself until it ends, so a fault in the middle of
 * one has to be arranged beforehand, by a timer or a gauge signal that fires inside the call.
 * WriteSetPoint makes one locked write, while SetParameters sends several blocks under one lock
 * and then makes a second locked write for register 293.
 */
#include <algorithm>

#include "ControllerBench.h"
#include "Gauge.h"

namespace kyrno::testing {
namespace {

using namespace std::chrono_literals;

using Cal3300Parameters = ControllerBench;
using Texts = std::vector<std::string>;
using Steps = std::vector<int>;

// Set points travel in tenths of a degree, so 400 goes out as 127=400 and reads back as 40.0. The
// value may only go out after the writes to 768 and 5376, and the writes to 768 and 5632 must
// follow it before the two reads.
TEST_F(Cal3300Parameters, LockedWriteLocksWritesUnlocksAndReadsBack) {
    openAndRead();
    const Duration start = runtime.elapsed();
    cal->WriteSetPoint(400);
    runtime.waitFor(100ms);

    const std::vector<Frame> frames = framesSince(start);
    ASSERT_EQ(frames.size(), 7u);
    const struct {
        const char* text;
        Duration after;
    } expected[] = {
        {"768=5", 0ms},     {"5376=0", 1s},   {"127=400", 2s}, {"768=6", 2500ms},
        {"5632=0", 3500ms}, {"R127", 4700ms}, {"R28", 4900ms},
    };
    for (std::size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i].text, expected[i].text) << i;
        EXPECT_EQ(frames[i].at - start, expected[i].after) << expected[i].text;
    }
    // The seven newest writes on the wire belong to this call, so size - 7 is its first frame:
    // address 01, function 06, register 0x0300 = 768, value 5, then the CRC. The second frame
    // carries 0x1500 = 5376.
    const std::vector<SimPortHub::WireEvent> wire = hub.writesTo(kPort);
    EXPECT_EQ(modbus::DisplayAsHex(wire[wire.size() - 7].bytes), "01 06 03 00 00 05 49 8D ");
    EXPECT_EQ(modbus::DisplayAsHex(wire[wire.size() - 6].bytes), "01 06 15 00 00 00 8D C6 ");

    EXPECT_EQ(gaugeStepsSince(start), (Steps{10, 35, 65, 75, 95, 100, 0}));
    // The set point read back, then the temperature on its way up.
    const Texts shown = textsSince(start);
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(Texts(shown.begin(), shown.begin() + 3), (Texts{"LOCK", "UNLO", " 40.0"}));
    EXPECT_DOUBLE_EQ(controller.setPoint(), 40.0);
    EXPECT_FALSE(controller.keypadLocked());
    EXPECT_FLOAT_EQ(cal->SetPoint(), 40.0f);
    EXPECT_TRUE(selectEnabled());
    EXPECT_TRUE(events.empty());

    // The poll resumes on the temperature.
    const Duration resumed = runtime.elapsed();
    runtime.waitFor(2s);
    EXPECT_EQ(frameTextsSince(resumed), (Texts{"R28", "R28"}));
}

TEST_F(Cal3300Parameters, KeysStayDisabledWhileALockedWriteWaits) {
    openAndRead();
    std::vector<bool> enabledDuring;
    // Both timers fire inside WriteSetPoint, one between the two lock writes and the set point,
    // the other between the two unlock writes, so the keys are sampled in both waits.
    runtime.startTimer(1500ms, [&] { enabledDuring.push_back(selectEnabled()); });
    runtime.startTimer(3000ms, [&] { enabledDuring.push_back(selectEnabled()); });
    cal->WriteSetPoint(400);
    EXPECT_EQ(enabledDuring, (std::vector<bool>{false, false}));
    EXPECT_TRUE(selectEnabled());
}

// A controller unplugged half-way through a locked write is an error for the operator; the
// panel's keys and gauge are not left as the write had them.
TEST_F(Cal3300Parameters, ALineLostDuringALockedWriteLeavesTheKeysUsable) {
    openAndRead();
    // The line goes after the 5376 write at 1 s and before the set point due at 2 s, so the
    // exception has to leave a call that has already disabled the keys and moved the gauge.
    runtime.startTimer(1500ms, [this] { hub.unplug(kPort); });
    EXPECT_THROW(cal->WriteSetPoint(4500), SerialPortError);
    EXPECT_TRUE(selectEnabled());
    EXPECT_EQ(gaugeStepsSince(0s).back(), 0);
}

// The set point the heater gets is never above MaxSP1, whatever a caller asks.
TEST_F(Cal3300Parameters, WriteSetPointSendsTheLimitedSetPoint) {
    openAndRead();
    cal->WriteSetPoint(6000);
    EXPECT_FLOAT_EQ(cal->SetPoint(), 475.0f);
    EXPECT_DOUBLE_EQ(controller.setPoint(), 475.0);
}

// Sixteen lock attempts a second apart, then "ERR1"; the poll stays paused.
TEST_F(Cal3300Parameters, SixteenFailedLocksEndInErr1) {
    openAndRead();
    controller.setSilent(true);
    const Duration start = runtime.elapsed();
    cal->WriteSetPoint(4500);

    const std::vector<Frame> frames = framesSince(start);
    ASSERT_EQ(frames.size(), 16u);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i].text, "768=5");
        EXPECT_EQ(frames[i].at - start, seconds(i));
    }
    ASSERT_EQ(eventNames(), Texts{"Error1"});
    // The attempts go out at 0 to 15 s, and the last one also gets its full second before the
    // error is raised.
    EXPECT_EQ(events[0].at - start, 16s);
    EXPECT_EQ(displayText(), "ERR1");
    EXPECT_EQ(gaugeStepsSince(start), (Steps{10, 0}));
    EXPECT_TRUE(selectEnabled());
    // The counter keeps its final value after the error, and a locked operation that follows
    // directly starts from it.
    EXPECT_EQ(cal->retryCounter, 16);

    const Duration failed = runtime.elapsed();
    runtime.waitFor(10s);
    EXPECT_TRUE(framesSince(failed).empty()) << "the poll stays paused";
}

// An unlock that never succeeds also ends in "ERR1", after 16 tries.
TEST_F(Cal3300Parameters, SixteenFailedUnlocksEndInErr1) {
    openAndRead();
    bool cut = false;
    // At 2.1 s the set point has gone out and the first unlock, due at 2.5 s, has not. Three
    // frames therefore precede the sixteen unlock attempts.
    runtime.startTimer(2100ms, [&] {
        controller.setSilent(true);
        cut = true;
    });
    const Duration start = runtime.elapsed();
    cal->WriteSetPoint(4500);
    ASSERT_TRUE(cut);
    const Texts frames = frameTextsSince(start);
    ASSERT_EQ(frames.size(), 3u + 16u);
    EXPECT_EQ(std::count(frames.begin(), frames.end(), "768=6"), 16);
    EXPECT_EQ(eventNames(), Texts{"Error1"});
    EXPECT_EQ(displayText(), "ERR1");
}

TEST_F(Cal3300Parameters, SetParametersWritesThreeBlocksAndReleasesTheParkLock) {
    cal->MaxSP1 = 450;
    // The high byte 0x12 must not come back: the write is 293=54, which is 0x36, the low byte 0x34
    // with the bit of value 2 set.
    controller.setRegister(293, 0x1234);
    openAndRead();
    const Duration start = runtime.elapsed();
    cal->SetParameters();
    runtime.waitFor(100ms);

    EXPECT_EQ(
        frameTextsSince(start),
        (Texts{"768=5", "5376=0",                                 // lock
               "408=4", "409=1",  "413=2",  "148=4500", "150=0",  // LEV1
               "135=1", "397=1",  "398=0",                        // LEV2
               "415=0", "416=0",  "C42",                          // LEV3
               "768=6", "5632=0", "R127",   "R28",                // unlock and read back
               "R28",   "R28",                                    // the poll, for 2 s
               "R293",  "768=5",  "5376=0", "293=54",   "768=6", "5632=0", "R127", "R28", "R28"}));
    EXPECT_EQ(cal->tempByte, 0) << "the echo of the 293 write leaves the value's high byte";
    EXPECT_EQ(controller.registerValue(293), 0x36);
    EXPECT_TRUE(controller.coilOn(42));
    EXPECT_EQ(controller.registerValue(148), 4500);
    // The first pass climbs to 95, then the locked write of 293 runs the same 10 to 0 steps as a
    // lone WriteSetPoint. The closing 100 and 0 belong to SetParameters itself.
    EXPECT_EQ(gaugeStepsSince(start), (Steps{10, 15, 20, 25, 30, 35, 40, 50, 55,  60, 70,  75, 80,
                                             85, 90, 95, 10, 35, 65, 75, 95, 100, 0,  100, 0}));
    const Texts shown = textsSince(start);
    const Texts steps{"LOCK", "LEV1", "LEV2", "LEV3", "UNLO", "PARK", "LOCK", "UNLO"};
    auto next = shown.begin();
    // Each search starts at the previous match, so temperatures may appear in between, but the
    // second LOCK and UNLO count only after PARK.
    for (const std::string& step : steps) {
        next = std::find(next, shown.end(), step);
        ASSERT_NE(next, shown.end()) << step << " missing or out of order";
    }
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(selectEnabled());
}

TEST_F(Cal3300Parameters, SetParametersWithoutTheControllerEndsInErr3) {
    openAndRead();
    controller.setSilent(true);
    const Duration start = runtime.elapsed();
    cal->SetParameters();
    ASSERT_EQ(eventNames(), Texts{"Error3"});
    EXPECT_EQ(events[0].at - start, 16s);
    EXPECT_EQ(displayText(), "ERR3");
    EXPECT_EQ(gaugeStepsSince(start), (Steps{10, 0}));
}

// After a failed locked operation the count of attempts is spent: one failed lock is enough.
TEST_F(Cal3300Parameters, SetParametersRightAfterErr1GivesUpAfterOneLock) {
    openAndRead();
    controller.setSilent(true);
    cal->WriteSetPoint(4500);
    const Duration start = runtime.elapsed();
    cal->SetParameters();
    // Sixteen attempts were already used up by the write before, so the single lock gets its one
    // second and no retry.
    EXPECT_EQ(frameTextsSince(start), Texts{"768=5"});
    EXPECT_EQ(eventNames(), (Texts{"Error1", "Error3"}));
    EXPECT_EQ(events[1].at - start, 1s);
}

// The controller falls silent once the blocks are written: register 293 is never read, so
// nothing is written to it.
TEST_F(Cal3300Parameters, SetParametersWithoutAParkLockReplyEndsInErr4) {
    openAndRead();
    // The slot runs directly inside the gauge's signal, so the controller is silent from step 95
    // on, before register 293 can be answered.
    QObject::connect(cal->findChild<Gauge*>("FGauge"), &Gauge::progressChanged, [this](int step) {
        if (step == 95) controller.setSilent(true);
    });
    const Duration start = runtime.elapsed();
    cal->SetParameters();
    EXPECT_EQ(eventNames(), (Texts{"ErrorC", "Error4"}));
    EXPECT_EQ(displayText(), "ERR4");
    const Steps steps = gaugeStepsSince(start);
    // The gauge falls from 95 straight to 0, without the 10 that would show a second locked write
    // had begun.
    EXPECT_EQ(Steps(steps.end() - 3, steps.end()), (Steps{90, 95, 0}));
    EXPECT_EQ(frameTextsSince(start).back(), "R293");
}

}  // namespace
}  // namespace kyrno::testing
