/*
 * Drives an IntervalTimer on the virtual clock of SimRuntime and compares the exact times at which
 * its handler ran. The fixture's handler stores runtime.elapsed() in firings, so a test enables
 * the timer, lets virtual time pass and then checks the whole list at once.
 */
#include <gtest/gtest.h>

#include <vector>

#include "IntervalTimer.h"
#include "SimRuntime.h"

namespace kyrno {
namespace {

using namespace std::chrono_literals;

class IntervalTimerTest : public ::testing::Test {
protected:
    SimRuntime runtime;
    // Declared after runtime, which it is built from, so it is destroyed first.
    IntervalTimer timer{runtime, 1000ms};
    std::vector<Duration> firings;

    void SetUp() override {
        timer.onTimer([this] { firings.push_back(runtime.elapsed()); });
    }
};

TEST_F(IntervalTimerTest, FiresOncePerIntervalWhileEnabled) {
    runtime.waitFor(500ms);
    EXPECT_TRUE(firings.empty()) << "created off";
    timer.setEnabled(true);
    runtime.waitFor(3200ms);
    timer.setEnabled(false);
    runtime.waitFor(5s);
    // Enabled at 500 ms, it fires 1000, 2000 and 3000 ms later; the wait ends at 3700 ms, before a
    // fourth at 4500 ms.
    EXPECT_EQ(firings, (std::vector<Duration>{1500ms, 2500ms, 3500ms}));
}

TEST_F(IntervalTimerTest, ANewIntervalStartsTheCountAgain) {
    timer.setEnabled(true);
    runtime.waitFor(700ms);
    timer.setInterval(500ms);
    runtime.waitFor(1100ms);
    // The 700 ms already counted are dropped: 700 + 500 = 1200, then 1700.
    EXPECT_EQ(firings, (std::vector<Duration>{1200ms, 1700ms}));
}

// The handler has the last word: it may stop the timer or shorten its interval.
TEST_F(IntervalTimerTest, AHandlerMayStopOrSpeedUpItsOwnTimer) {
    int count = 0;
    timer.onTimer([&] {
        firings.push_back(runtime.elapsed());
        ++count;
        if (count == 2) timer.setInterval(20ms);
        if (count == 4) timer.setEnabled(false);
    });
    timer.setEnabled(true);
    runtime.waitFor(10s);
    EXPECT_EQ(firings, (std::vector<Duration>{1000ms, 2000ms, 2020ms, 2040ms}));
    EXPECT_FALSE(timer.enabled());
}

TEST(IntervalTimerLifetime, ADestroyedTimerNeverFires) {
    SimRuntime runtime;
    bool fired = false;
    {
        IntervalTimer timer(runtime, 100ms);
        timer.onTimer([&] { fired = true; });
        timer.setEnabled(true);
    }
    runtime.waitFor(1s);
    EXPECT_FALSE(fired);
    // An empty queue shows that the destructor took its event back.
    EXPECT_EQ(runtime.pendingEvents(), 0u);
}

}  // namespace
}  // namespace kyrno
