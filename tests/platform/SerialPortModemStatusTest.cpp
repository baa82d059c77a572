/*
 * Tests how a serial port follows the detector's DSR and DCD lines in two independent ways:
 * one-shot triggers that call a handler when a line in their mask changes, and change flags that
 * stay set until they are read. The fixture installs a handler that logs firing times, opens the
 * port and adds one trigger, which stays idle until a test arms it with a mask. Changes are made
 * on the detector and take effect at the port once virtual time runs.
 */
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "DetectorLine.h"

namespace kyrno {
namespace {

using namespace std::chrono_literals;

// The detector starts with DSR high and DCD low. A change of its lines reaches the port as an
// event, so each step lets virtual time pass.
class SerialPortModemStatus : public DetectorLine {
protected:
    SerialPortModemStatus() {
        port.onModemStatus([this] { firings.push_back(runtime.elapsed()); });
        port.open();
        trigger = port.addModemStatusTrigger();
    }

    void step(const std::function<void()>& change) {
        change();
        runtime.waitFor(10ms);
    }

    TriggerHandle trigger = 0;
    std::vector<Duration> firings;
};

struct MaskCase {
    std::string name;
    std::uint8_t mask;
    std::vector<std::function<void(DetectorSim&)>> changes;
    std::size_t firings;
};

// GoogleTest finds this by the argument's namespace, so it must stay beside MaskCase; it makes a
// failure show the case's name instead of raw bytes.
void PrintTo(const MaskCase& c, std::ostream* out) {
    *out << c.name;
}

class SerialPortModemStatusMask : public SerialPortModemStatus,
                                  public ::testing::WithParamInterface<MaskCase> {};

TEST_P(SerialPortModemStatusMask, FiresOnceForAChangeInItsMaskOnly) {
    port.setModemStatusTrigger(trigger, GetParam().mask);
    // One step for each change, so the port gets them as separate events and the second finds the
    // trigger already used.
    for (const auto& change : GetParam().changes) step([&] { change(detector); });
    runtime.waitFor(1s);
    EXPECT_EQ(firings.size(), GetParam().firings);
}

// From the starting levels the drop and the DCD rise are real changes; dsrRises is one only after
// dsrDrops.
const auto dsrDrops = [](DetectorSim& detector) { detector.setDsr(false); };
const auto dsrRises = [](DetectorSim& detector) { detector.setDsr(true); };
const auto dcdRises = [](DetectorSim& detector) { detector.setDcd(true); };

// The last argument makes each case name part of the test name, so names must be unique and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, SerialPortModemStatusMask,
    ::testing::Values(MaskCase{"DsrDropInDsrDcdMask", 0xA0, {dsrDrops}, 1},
                      MaskCase{"DcdRiseInDsrDcdMask", 0xA0, {dcdRises}, 1},
                      MaskCase{"DsrDropAndBackFiresOnlyOnce", 0xA0, {dsrDrops, dsrRises}, 1},
                      MaskCase{"DsrAndDcdFireOnlyOnce", 0xA0, {dsrDrops, dcdRises}, 1},
                      // The detector moves CTS with DSR: CTS is outside this mask too.
                      MaskCase{"DsrDropOutsideDcdMask", kModemDcd, {dsrDrops}, 0},
                      MaskCase{"DcdRiseOutsideDsrMask", kModemDsr, {dcdRises}, 0},
                      MaskCase{"EmptyMaskNeverFires", 0x00, {dsrDrops, dcdRises}, 0}),
    [](const auto& info) { return info.param.name; });

TEST_F(SerialPortModemStatus, ComparesWithTheLevelsAtArming) {
    step([&] { detector.setDsr(false); });  // before arming: no firing for this drop
    port.setModemStatusTrigger(trigger, 0xA0);
    runtime.waitFor(1s);
    EXPECT_TRUE(firings.empty());

    // Arming took DSR low as its reference, so this return to high is the change that fires.
    step([&] { detector.setDsr(true); });
    EXPECT_EQ(firings.size(), 1u);
}

TEST_F(SerialPortModemStatus, HandlerThatRearmsSeesEveryChange) {
    port.onModemStatus([this] {
        firings.push_back(runtime.elapsed());
        // Arming again takes the present levels as the new reference, so three changes give three
        // firings where a single arming would give one.
        port.setModemStatusTrigger(trigger, 0xA0);
    });
    port.setModemStatusTrigger(trigger, 0xA0);
    step([&] { detector.setDsr(false); });
    step([&] { detector.setDsr(true); });
    step([&] { detector.setDcd(true); });
    EXPECT_EQ(firings.size(), 3u);
}

TEST_F(SerialPortModemStatus, ChangeFlagsAreSetByAChangeAndClearedByReading) {
    EXPECT_FALSE(port.dsrChanged());
    EXPECT_FALSE(port.dcdChanged());

    step([&] { detector.setDsr(false); });
    EXPECT_FALSE(port.dsr());
    EXPECT_TRUE(port.dsrChanged());
    // The reading just before cleared the flag. Reading the level with dsr() had not.
    EXPECT_FALSE(port.dsrChanged());
    EXPECT_FALSE(port.dcdChanged());

    step([&] { detector.setDcd(true); });
    EXPECT_TRUE(port.dcd());
    EXPECT_TRUE(port.dcdChanged());
    EXPECT_FALSE(port.dsrChanged());
}

TEST_F(SerialPortModemStatus, ArmingDoesNotSwallowAChangeNotYetNoticed) {
    // Called without step(), so the change is still queued when the trigger is armed. If arming
    // recorded the new level as already seen, the flag below would never be set.
    detector.setDsr(false);  // the port's modem-status event for this has not run yet
    port.setModemStatusTrigger(trigger, 0xA0);
    runtime.waitFor(10ms);

    EXPECT_FALSE(port.dsr());
    EXPECT_TRUE(port.dsrChanged());
}

TEST_F(SerialPortModemStatus, LevelsReadLowWhileClosedAndFlagsStartClearOnOpen) {
    detector.setDcd(true);
    runtime.waitFor(10ms);
    port.close();
    // The detector still holds DSR high, so this low comes from the port being closed.
    EXPECT_FALSE(port.dsr());
    EXPECT_FALSE(port.dcd());
    EXPECT_FALSE(port.dsrChanged());
    EXPECT_FALSE(port.dcdChanged());

    detector.setDsr(false);  // while closed: nobody hears it
    runtime.waitFor(10ms);
    detector.setDsr(true);
    port.open();
    EXPECT_TRUE(port.dsr());
    EXPECT_TRUE(port.dcd());
    // DSR fell and rose while closed, and DCD rose before that with its flag unread; opening takes
    // the present levels and carries neither change over.
    EXPECT_FALSE(port.dsrChanged());
    EXPECT_FALSE(port.dcdChanged());
}

}  // namespace
}  // namespace kyrno
