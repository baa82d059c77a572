#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "CpuTime.h"
#include "QtRuntime.h"

namespace kyrno {
namespace {

TEST(QtRuntime, AWaitSleepsInTheEventLoopInsteadOfSpinning) {
    QtRuntime runtime;
    const TimePoint start = runtime.now();
    const Duration cpuBefore = cpuTime();
    runtime.waitFor(seconds(1));
    const Duration cpu = cpuTime() - cpuBefore;
    EXPECT_GE(runtime.now() - start, seconds(1));
    EXPECT_LT(runtime.now() - start, milliseconds(1100));
    EXPECT_LT(cpu, milliseconds(50));
}

TEST(QtRuntime, TimersFireInTheOrderOfTheirDueTimesAndCancelledOnesNever) {
    QtRuntime runtime;
    std::vector<std::string> fired;
    runtime.startTimer(milliseconds(30), [&] { fired.push_back("30 ms"); });
    runtime.startTimer(milliseconds(10), [&] { fired.push_back("10 ms"); });
    const TimerId cancelled =
        runtime.startTimer(milliseconds(15), [&] { fired.push_back("15 ms"); });
    runtime.startTimer(milliseconds(20), [&] { fired.push_back("20 ms"); });
    runtime.post([&] { fired.push_back("posted"); });
    runtime.cancelTimer(cancelled);
    runtime.waitFor(milliseconds(60));
    EXPECT_EQ(fired, (std::vector<std::string>{"posted", "10 ms", "20 ms", "30 ms"}));
}

// How late each of many timings came after its due time: none early, and the median under most.
void expectNeverEarlyAndMedianUnder(std::vector<Duration> lateness, Duration most,
                                    const char* early) {
    std::sort(lateness.begin(), lateness.end());
    EXPECT_GE(lateness.front(), Duration::zero()) << early;
    EXPECT_LT(lateness[lateness.size() / 2], most);
}

// Due at odd fractions of a millisecond, as a tick timer counted from a firing's due time is:
// each fires after its due time, never before, and most within a fraction of a millisecond.
TEST(QtRuntime, TimersFireNeverBeforeTheirDueTimeAndWithinAMillisecondOfIt) {
    QtRuntime runtime;
    std::vector<Duration> lateness;
    for (int index = 1; index <= 40; ++index) {
        const Duration delay = std::chrono::microseconds(2300 * index + 470);
        const TimePoint due = runtime.now() + delay;
        runtime.startTimer(delay, [&, due] { lateness.push_back(runtime.now() - due); });
    }
    runtime.waitFor(milliseconds(130));
    ASSERT_EQ(lateness.size(), 40u);
    expectNeverEarlyAndMedianUnder(lateness, milliseconds(1), "a timer fired before its due time");
}

// A wait, as the pace between two commands, ends as precisely as a timer fires: never before its
// end, and most within half a millisecond of it (a Qt timer, counting whole milliseconds, ended
// them 0.6 ms late at the median).
TEST(QtRuntime, WaitsEndNeverBeforeTheirEndAndMostWithinHalfAMillisecond) {
    QtRuntime runtime;
    std::vector<Duration> overrun;
    for (int index = 1; index <= 40; ++index) {
        const Duration length = std::chrono::microseconds(230 * index + 470);
        const TimePoint end = runtime.now() + length;
        runtime.waitFor(length);
        overrun.push_back(runtime.now() - end);
    }
    expectNeverEarlyAndMedianUnder(overrun, std::chrono::microseconds(500),
                                   "a wait ended before its end");
}

// Twenty rounds of a 50 ms timer that its handler re-arms after 5 ms of its own, as the pollers
// do: busy (the handler's work) or waiting (a wait in the handler, which events may fill).
TEST(QtRuntime, ATimerReArmedByItsHandlerKeepsItsPeriodUnlessTheHandlerWaitedFirst) {
    struct Case {
        const char* handler;
        bool waits;
        Duration least;
        Duration most;
    };
    const Case cases[] = {
        // The handler's time and the loop's lateness do not add up round after round.
        {"works, then re-arms", false, milliseconds(1000), milliseconds(1080)},
        // A wait lets other handlers run: the count starts after it, as it always did. Here each
        // round's lateness adds up, a few milliseconds a round on a loaded machine (the sanitizer
        // stage runs beside the rest of the suite).
        {"waits, then re-arms", true, milliseconds(1100), milliseconds(1300)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.handler);
        QtRuntime runtime;
        int rounds = 0;
        std::function<void()> round = [&] {
            if (c.waits) {
                runtime.waitFor(milliseconds(5));
            } else {
                const TimePoint busyUntil = runtime.now() + milliseconds(5);
                while (runtime.now() < busyUntil) {
                }
            }
            if (++rounds < 20) runtime.startTimer(milliseconds(50), round);
        };
        const TimePoint start = runtime.now();
        runtime.startTimer(milliseconds(50), round);
        while (rounds < 20 && runtime.now() - start < seconds(3)) {
            runtime.waitFor(milliseconds(10));
        }
        const Duration lastRoundDue = runtime.now() - start;
        EXPECT_EQ(rounds, 20);
        EXPECT_GE(lastRoundDue, c.least);
        EXPECT_LE(lastRoundDue, c.most);
    }
}

TEST(QtRuntime, ANestedWaitThatEndsLaterLeavesTheOuterWaitOver) {
    QtRuntime runtime;
    const TimePoint start = runtime.now();
    runtime.startTimer(milliseconds(10), [&] { runtime.waitFor(milliseconds(200)); });
    runtime.waitFor(milliseconds(50));
    const Duration elapsed = runtime.now() - start;
    EXPECT_GE(elapsed, milliseconds(210));
    EXPECT_LT(elapsed, milliseconds(300)) << "the outer wait went on after the nested one";
}

TEST(QtRuntime, TimeInWaitsCountsANestedWaitOnce) {
    QtRuntime runtime;
    runtime.startTimer(milliseconds(20), [&] { runtime.waitFor(milliseconds(100)); });
    runtime.waitFor(milliseconds(50));
    runtime.processMessages();
    EXPECT_GE(runtime.timeInWaits(), milliseconds(120));
    EXPECT_LT(runtime.timeInWaits(), milliseconds(200));
}

TEST(QtRuntime, ACallbackThatThrowsReachesTheErrorReportAndTheLoopGoesOn) {
    QtRuntime runtime;
    std::vector<std::string> reports;
    runtime.dispatcher().setErrorReport(
        [&](const std::string& message) { reports.push_back(message); });
    bool laterRan = false;
    runtime.post([] { throw std::runtime_error("Unable to write to config.ini"); });
    runtime.startTimer(milliseconds(5), [&] { laterRan = true; });
    runtime.waitFor(milliseconds(30));
    EXPECT_EQ(reports, std::vector<std::string>{"Unable to write to config.ini"});
    EXPECT_TRUE(laterRan);
}

TEST(QtRuntime, AbandonedWaitsReturnAtOnceAndUnwindTheirHandlersWithoutAReport) {
    QtRuntime runtime;
    std::vector<std::string> reports;
    runtime.dispatcher().setErrorReport(
        [&](const std::string& message) { reports.push_back(message); });
    bool handlerWentOn = false;
    runtime.post([&] {
        runtime.waitFor(seconds(5));
        handlerWentOn = true;
    });
    runtime.startTimer(milliseconds(20), [&] { runtime.abandonWaits(); });
    const TimePoint start = runtime.now();
    EXPECT_THROW(runtime.waitFor(seconds(5)), WaitsAbandoned);
    EXPECT_LT(runtime.now() - start, milliseconds(500)) << "a wait went on after the end";
    EXPECT_FALSE(handlerWentOn);
    EXPECT_TRUE(reports.empty());
}

}  // namespace
}  // namespace kyrno
