/*
 * Tests the event queue and virtual clock of SimRuntime. Handlers are queued with startTimer or
 * post and run inside a wait or processMessages, by due time and then in queueing order, while the
 * clock jumps from one due time to the next. A handler may itself wait, which runs later events on
 * top of it. The tests log each handler's name and time in steps, and messages of exceptions from
 * handlers in reports, then compare the complete logs.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "SimRuntime.h"

namespace kyrno {
namespace {

using namespace std::chrono_literals;

// Records which handler ran, at what virtual time, and checks the clock never goes back.
class SimRuntimeTest : public ::testing::Test {
protected:
    struct Step {
        std::string name;
        Duration at;
        bool operator==(const Step&) const = default;
    };

    void SetUp() override {
        // Collects the messages of exceptions that handlers let out; a test may install another
        // report in its place.
        runtime.dispatcher().setErrorReport(
            [this](const std::string& message) { reports.push_back(message); });
    }

    void note(const std::string& name) {
        // The first step has nothing to compare with, and back() on an empty vector is undefined.
        if (!steps.empty()) {
            EXPECT_GE(runtime.elapsed(), steps.back().at) << "clock went back";
        }
        steps.push_back({name, runtime.elapsed()});
    }

    // Queues a handler that only logs its name. The name is captured by value because the handler
    // runs after this call has returned.
    TimerId at(Duration delay, const std::string& name) {
        return runtime.startTimer(delay, [this, name] { note(name); });
    }

    SimRuntime runtime;
    std::vector<Step> steps;
    std::vector<std::string> reports;
};

TEST_F(SimRuntimeTest, RunsEventsByDueTimeThenInQueueingOrder) {
    at(30ms, "thirty");
    at(10ms, "ten-first");
    runtime.startTimer(10ms, [this] {
        note("ten-second");
        // Queued now for the current time: after what was already due at this time.
        runtime.post([this] { note("posted-at-ten"); });
    });
    at(10ms, "ten-third");
    at(0ms, "zero");
    // A negative delay counts as zero: it runs at 0 ms, and after "zero" because it was queued
    // later.
    at(-5ms, "negative-delay-runs-now");

    runtime.waitUntil(TimePoint(100ms));

    const std::vector<Step> expected = {
        {"zero", 0ms},       {"negative-delay-runs-now", 0ms},
        {"ten-first", 10ms}, {"ten-second", 10ms},
        {"ten-third", 10ms}, {"posted-at-ten", 10ms},
        {"thirty", 30ms},
    };
    EXPECT_EQ(steps, expected);
    // The last event ran at 30 ms, but a wait still moves the clock on to its deadline.
    EXPECT_EQ(runtime.elapsed(), 100ms);
}

TEST_F(SimRuntimeTest, WaitStopsAtItsDeadlineAndProcessMessagesRunsOnlyWhatIsDue) {
    at(0ms, "due-now");
    at(50ms, "at-deadline");
    at(51ms, "after-deadline");

    // Runs the event due at 0 ms and leaves the clock where it is.
    runtime.processMessages();
    EXPECT_EQ(steps, (std::vector<Step>{{"due-now", 0ms}}));
    EXPECT_EQ(runtime.elapsed(), 0ms);

    runtime.waitFor(50ms);
    EXPECT_EQ(steps.back(), (Step{"at-deadline", 50ms}));
    EXPECT_EQ(runtime.elapsed(), 50ms);
    // The deadline itself is included: the event at 50 ms ran, the one at 51 ms is still queued.
    EXPECT_EQ(runtime.pendingEvents(), 1u);
}

TEST_F(SimRuntimeTest, ProcessMessagesLeavesWhatHandlersPostMeanwhileForTheNextCall) {
    int runs = 0;
    // The function captures itself by reference, so it must outlive each run; here both pumps are
    // inside its scope.
    std::function<void()> again = [&] {
        ++runs;
        runtime.post(again);
    };
    runtime.post(again);
    runtime.processMessages();
    EXPECT_EQ(runs, 1) << "a handler that posts itself again held the pump";
    runtime.processMessages();
    EXPECT_EQ(runs, 2);
    // The second run posted once more, and that event is left waiting.
    EXPECT_EQ(runtime.pendingEvents(), 1u);
}

TEST_F(SimRuntimeTest, NestedWaitRunsLaterEventsAndHandsBackToTheOuterWait) {
    at(20ms, "inner-twenty");
    at(40ms, "inner-forty");
    at(60ms, "outer-sixty");
    runtime.startTimer(10ms, [this] {
        note("wait-begins");
        // Started at 10 ms inside a handler of the outer wait, this runs the events at 20 and 40
        // ms while that handler is still on the stack. The one at 60 ms lies past its deadline and
        // is left to the outer wait.
        runtime.waitUntil(TimePoint(50ms));
        note("wait-ends");
    });

    runtime.waitUntil(TimePoint(100ms));

    const std::vector<Step> expected = {
        {"wait-begins", 10ms}, {"inner-twenty", 20ms}, {"inner-forty", 40ms},
        {"wait-ends", 50ms},   {"outer-sixty", 60ms},
    };
    EXPECT_EQ(steps, expected);
    EXPECT_EQ(runtime.elapsed(), 100ms);
}

TEST_F(SimRuntimeTest, NestedWaitPastTheOuterDeadlineLeavesTheOuterWaitOver) {
    at(150ms, "inside-nested");
    at(350ms, "after-both");
    runtime.startTimer(10ms, [this] {
        // Goes past the outer deadline of 100 ms. When the handler returns, the clock stands at
        // 300 ms, so the outer wait ends at once and leaves the event at 350 ms queued.
        runtime.waitUntil(TimePoint(300ms));
        note("nested-ends");
    });

    runtime.waitUntil(TimePoint(100ms));
    note("outer-returns");

    const std::vector<Step> expected = {
        {"inside-nested", 150ms}, {"nested-ends", 300ms}, {"outer-returns", 300ms}};
    EXPECT_EQ(steps, expected);
    EXPECT_EQ(runtime.pendingEvents(), 1u);

    // A later wait to an earlier deadline does not move the clock back either.
    runtime.waitUntil(TimePoint(200ms));
    EXPECT_EQ(runtime.elapsed(), 300ms);
}

TEST_F(SimRuntimeTest, HandlerArmsATimerCancelsItselfAndCancelsAnother) {
    TimerId self = 0;
    TimerId victim = 0;
    // self and victim are captured by reference because their values are known only after
    // startTimer returns; both are set before the wait below runs the handler.
    self = runtime.startTimer(10ms, [&] {
        note("handler");
        runtime.cancelTimer(self);    // already fired: nothing happens
        runtime.cancelTimer(victim);  // pending, due at the same time, queued later
        at(5ms, "armed-by-handler");
    });
    victim = at(10ms, "cancelled");
    const TimerId later = at(40ms, "cancelled-before-its-time");
    runtime.cancelTimer(later);
    runtime.cancelTimer(later);   // twice: still nothing
    runtime.cancelTimer(987654);  // never existed

    runtime.waitFor(100ms);

    // The timer armed in the handler counts from the handler's own time: 10 + 5 = 15 ms.
    EXPECT_EQ(steps, (std::vector<Step>{{"handler", 10ms}, {"armed-by-handler", 15ms}}));
    EXPECT_EQ(runtime.pendingEvents(), 0u);
}

TEST_F(SimRuntimeTest, ThrowingHandlerReachesTheErrorReportAndTheQueueGoesOn) {
    runtime.startTimer(10ms, [] { throw std::runtime_error("Unable to write to /x/config.ini"); });
    // An int carries no message, so the report gets the fixed text "Unknown error".
    runtime.startTimer(10ms, [] { throw 42; });
    at(10ms, "same-time-after-throws");
    at(20ms, "later");

    runtime.waitFor(30ms);

    EXPECT_EQ(reports,
              (std::vector<std::string>{"Unable to write to /x/config.ini", "Unknown error"}));
    EXPECT_EQ(steps, (std::vector<Step>{{"same-time-after-throws", 10ms}, {"later", 20ms}}));
}

TEST_F(SimRuntimeTest, ReportThatFailsItselfDoesNotStopTheQueue) {
    // Replaces the fixture's report with one that throws. That second exception must not leave
    // waitFor either, or the event at 20 ms would be lost.
    runtime.dispatcher().setErrorReport(
        [](const std::string&) { throw std::runtime_error("the box cannot be shown"); });
    runtime.startTimer(10ms, [] { throw std::runtime_error("first failure"); });
    at(20ms, "goes-on");

    EXPECT_NO_THROW(runtime.waitFor(30ms));
    EXPECT_EQ(steps, (std::vector<Step>{{"goes-on", 20ms}}));
}

TEST_F(SimRuntimeTest, ThrowingInsideANestedWaitLeavesTheOuterHandlerRunning) {
    runtime.startTimer(10ms, [this] {
        // Waits from 10 to 30 ms, and the exception at 15 ms is raised inside this nested wait. It
        // is reported at the event that threw, so it does not unwind this handler, which goes on
        // at 30 ms.
        runtime.waitFor(20ms);
        note("outer-handler-goes-on");
    });
    runtime.startTimer(15ms, [] { throw std::runtime_error("inner failure"); });

    runtime.waitFor(50ms);

    EXPECT_EQ(reports, std::vector<std::string>{"inner failure"});
    EXPECT_EQ(steps, (std::vector<Step>{{"outer-handler-goes-on", 30ms}}));
}

// The program's end inside nested waits: every wait caught in progress unwinds its handler at
// once, the steps after it never run, and nothing is reported as an error.
TEST_F(SimRuntimeTest, AbandonedWaitsUnwindTheirHandlersWithoutAReport) {
    runtime.post([this] {
        note("outer handler waits");
        runtime.waitFor(10s);
        note("outer handler went on");
    });
    runtime.startTimer(1s, [this] {
        note("inner handler waits");
        runtime.startTimer(2s, [this] {
            note("the program ends");
            // At 3 s two handlers are caught in waits, one until 10 s and one until 6 s. Each of
            // those waits throws WaitsAbandoned instead of returning, so neither "went on" note is
            // logged.
            runtime.abandonWaits();
        });
        runtime.waitFor(5s);
        note("inner handler went on");
    });
    // The outermost wait throws as well, so its caller must expect WaitsAbandoned.
    EXPECT_THROW(runtime.waitFor(60s), WaitsAbandoned);

    const std::vector<Step> expected = {
        {"outer handler waits", 0s}, {"inner handler waits", 1s}, {"the program ends", 3s}};
    EXPECT_EQ(steps, expected);
    // WaitsAbandoned passes through the handlers without going to the error report, unlike other
    // exceptions.
    EXPECT_TRUE(reports.empty());
    EXPECT_THROW(runtime.waitFor(1ms), WaitsAbandoned) << "a later wait must not wait";
}

}  // namespace
}  // namespace kyrno
