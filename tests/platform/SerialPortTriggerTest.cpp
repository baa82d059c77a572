/*
 * Tests the timer triggers of a serial port: how ticks become firing times, and how handles are
 * given out, kept and freed. A trigger is first added, which yields its handle, and then armed
 * with a number of ticks; it fires once and must be armed again for more. The fixture's handler
 * stores the handle and the virtual time of each firing, so that a test can compare both exactly.
 */
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

#include "DetectorLine.h"

namespace kyrno {
namespace {

using namespace std::chrono_literals;

// Timer triggers: one-shot, counted in 55 ms ticks, each firing naming its handle.
class SerialPortTimerTrigger : public DetectorLine {
protected:
    struct Firing {
        TriggerHandle handle;
        Duration at;
        // EXPECT_EQ on vectors of Firing needs this comparison.
        bool operator==(const Firing&) const = default;
    };

    SerialPortTimerTrigger() {
        port.onTimerTrigger([this](TriggerHandle handle) {
            firings.push_back({handle, runtime.elapsed()});
        });
        port.open();
    }

    std::vector<Firing> firings;
};

TEST_F(SerialPortTimerTrigger, FiresOnceTicksTimes55MsAfterArming) {
    const TriggerHandle handle = port.addTimerTrigger();
    runtime.waitFor(100ms);
    port.setTimerTrigger(handle, 18, true);

    runtime.waitFor(5s);

    // The count starts at arming and not when the trigger was added: 18 * 55 = 990 ms after the
    // first 100.
    EXPECT_EQ(firings, (std::vector<Firing>{{handle, 100ms + 990ms}}));
}

TEST_F(SerialPortTimerTrigger, ArmingAgainRestartsTheCount) {
    const TriggerHandle handle = port.addTimerTrigger();
    port.setTimerTrigger(handle, 18, true);
    runtime.waitFor(500ms);
    port.setTimerTrigger(handle, 18, true);

    runtime.waitFor(5s);

    // The first arming would have fired at 990 ms; the second replaces it, giving 500 + 990.
    EXPECT_EQ(firings, (std::vector<Firing>{{handle, 1490ms}}));
}

TEST_F(SerialPortTimerTrigger, ArmingInactiveCancelsAndLeavesOthersRunning) {
    const TriggerHandle cancelled = port.addTimerTrigger();
    const TriggerHandle kept = port.addTimerTrigger();
    port.setTimerTrigger(cancelled, 18, true);
    port.setTimerTrigger(kept, 180, true);
    runtime.waitFor(500ms);
    // With false as the last argument the tick count does not matter: the firing due at 990 ms is
    // dropped.
    port.setTimerTrigger(cancelled, 18, false);

    runtime.waitFor(20s);

    EXPECT_EQ(firings, (std::vector<Firing>{{kept, 9900ms}}));
}

TEST_F(SerialPortTimerTrigger, HandlerRearmsItsOwnTriggerForAPeriodicPoll) {
    const TriggerHandle poll = port.addTimerTrigger();
    int remaining = 3;
    port.onTimerTrigger([&](TriggerHandle handle) {
        firings.push_back({handle, runtime.elapsed()});
        // Counts down before arming, so the third firing arms nothing and the poll ends. Each new
        // count starts at the firing itself, which keeps the times at exact multiples of 180 * 55
        // = 9900 ms.
        if (--remaining > 0) port.setTimerTrigger(handle, 180, true);
    });
    port.setTimerTrigger(poll, 180, true);

    runtime.waitFor(60s);

    EXPECT_EQ(firings, (std::vector<Firing>{{poll, 9900ms}, {poll, 19800ms}, {poll, 29700ms}}));
}

TEST_F(SerialPortTimerTrigger, HandlesSurviveCloseAndOpen) {
    const TriggerHandle first = port.addTimerTrigger();
    const TriggerHandle second = port.addTimerTrigger();
    port.close();
    port.open();
    const TriggerHandle third = port.addTimerTrigger();
    EXPECT_NE(third, first);
    EXPECT_NE(third, second);

    // Armed in reverse order of creation with different ticks, so a mix-up of the two handles
    // would show in the result.
    port.setTimerTrigger(second, 2, true);
    port.setTimerTrigger(first, 4, true);
    runtime.waitFor(1s);

    EXPECT_EQ(firings, (std::vector<Firing>{{second, 110ms}, {first, 220ms}}));
}

TEST_F(SerialPortTimerTrigger, RemovedTriggersGiveTheirHandlesBackSoReopeningStaysBounded) {
    // As a component that makes its triggers at every open and removes them at every close.
    std::set<TriggerHandle> seen;
    for (int session = 0; session < 1000; ++session) {
        const TriggerHandle poll = port.addTimerTrigger();
        const TriggerHandle soak = port.addTimerTrigger();
        const TriggerHandle lines = port.addModemStatusTrigger();
        // Armed and then removed before any time passes, so that removal has a running timer to
        // cancel.
        port.setTimerTrigger(poll, 1, true);
        seen.insert({poll, soak, lines});
        port.removeTrigger(poll);
        port.removeTrigger(soak);
        port.removeTrigger(lines);
        port.close();
        port.open();
    }
    // Both kinds of trigger draw from one range of handles, and a freed number is used again;
    // without that the set would grow by three each session.
    EXPECT_EQ(seen, (std::set<TriggerHandle>{1, 2, 3}));
    runtime.waitFor(1s);
    EXPECT_TRUE(firings.empty()) << "a removed trigger fired";
}

TEST_F(SerialPortTimerTrigger, MisusedHandlesStopTheProgramInsteadOfReachingTheOperator) {
    const TriggerHandle removed = port.addTimerTrigger();
    port.removeTrigger(removed);
    // EXPECT_DEATH runs its statement in a child process, so the port in this process is unchanged
    // and the next checks start from the same state.
    EXPECT_DEATH(port.setTimerTrigger(removed, 1, true), "unknown timer trigger handle");
    EXPECT_DEATH(port.setModemStatusTrigger(99, kModemDsr), "unknown modem-status trigger");
    EXPECT_DEATH(
        {
            for (std::size_t i = 0; i <= SerialPort::kMaxTriggers; ++i) port.addTimerTrigger();
        },
        "too many triggers");
}

TEST_F(SerialPortTimerTrigger, DestroyedPortLeavesNoTimerBehind) {
    // A second port on the same runtime, held by pointer so that it can be destroyed while the
    // runtime goes on. Its trigger, due after 110 ms, must leave the queue with it.
    auto other = std::make_unique<SimSerialPort>(runtime, hub, dialogs);
    int fired = 0;
    other->onTimerTrigger([&](TriggerHandle) { ++fired; });
    other->setTimerTrigger(other->addTimerTrigger(), 2, true);
    other.reset();

    runtime.waitFor(1s);

    EXPECT_EQ(fired, 0);
    EXPECT_EQ(runtime.pendingEvents(), 0u);
}

}  // namespace
}  // namespace kyrno
