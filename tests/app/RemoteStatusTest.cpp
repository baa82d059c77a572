/*
 * Drives the panel against a simulated detector and controller and compares what remoteSnapshot()
 * returns with the state the form has reached. The fixture writes the config, starts the panel and
 * opens the controller's line; the tests then move virtual time on until a condition holds. A
 * snapshot describes one moment, so it is taken again after time has moved. The settings test at
 * the end starts no panel: it only reads and writes the "Remote" section.
 */
#include <gtest/gtest.h>

#include "Cal3300.h"
#include "IniFile.h"
#include "PanelHarness.h"
#include "RemoteSettings.h"
#include "StatusLight.h"

namespace kyrno::testing {
namespace {

using remote::LineState;

// The panel with the accessory in use, as the remote access reports it through a trap run: the
// detector on port 1 (argon and air present, no trap), the controller on port 2, a soak of 45 s.
class RemoteStatus : public ::testing::Test {
protected:
    void SetUp() override {
        // Gain=2 and Mode=0 are what the snapshot reports as "100" and "Ratio". SP1 and SP2 come
        // back as its two set points.
        panel.writeConfig(
            "[Kyrno]\r\nComPort=1\r\nGain=2\r\nMode=0\r\nUseCal3300=1\r\n"
            "[CAL3300]\r\nComPort=2\r\nTime=45\r\nSP1=450.0\r\nSP2=40.0\r\n");
        // Boxes close by themselves, so the message at the end of a run does not hold up the test.
        panel.dialogs.setCloseAfter(milliseconds(300));
        panel.start();
        panel.run(seconds(5));
        form().OpenCOM1->trigger();
        ASSERT_TRUE(form().ready());
    }
    TMivraForm& form() { return *panel.form; }
    // Looks at the condition every 100 ms of virtual time and returns without a failure at the
    // limit, so a caller must check the result itself, as insertTrap() does.
    void runUntil(const std::function<bool()>& done, Duration limit = std::chrono::minutes(10)) {
        const TimePoint end = panel.runtime.now() + limit;
        while (!done() && panel.runtime.now() < end) panel.run(milliseconds(100));
    }
    void insertTrap() {
        panel.detector.setTrapInserted(true);
        runUntil([&] { return form().sampleIn(); }, seconds(60));
        ASSERT_TRUE(form().sampleIn());
    }
    // A pair not in the list counts as 0, because the list is empty until a run has ended.
    std::uint64_t runsEnded(const std::string& kind, const std::string& outcome) {
        for (const auto& count : form().remoteSnapshot().runsEnded) {
            if (count.kind == kind && count.outcome == outcome) return count.count;
        }
        return 0;
    }

    PanelHarness panel;
};

TEST_F(RemoteStatus, AtStandbyItShowsWhatThePanelShows) {
    panel.run(seconds(3));
    const remote::RemoteSnapshot s = form().remoteSnapshot();
    EXPECT_EQ(s.detector.line, LineState::Up);
    EXPECT_EQ(s.detector.gain, "100");
    EXPECT_EQ(s.detector.mode, "Ratio");
    EXPECT_EQ(s.detector.argon, true);
    EXPECT_EQ(s.detector.air, true);
    EXPECT_EQ(s.detector.sampleTrap, false);
    ASSERT_TRUE(s.detector.signal);
    EXPECT_FALSE(s.detector.signalText.empty());
    EXPECT_TRUE(s.controller.inUse);
    EXPECT_EQ(s.controller.line, LineState::Up);
    ASSERT_TRUE(s.controller.temperature);
    EXPECT_NEAR(*s.controller.temperature, 40.0, 1.0);
    EXPECT_EQ(s.controller.setPoint1, 450.0);
    EXPECT_EQ(s.controller.setPoint2, 40.0);
    EXPECT_FALSE(s.run.active);
    EXPECT_EQ(s.run.stage, "ready");
    EXPECT_EQ(s.run.step, "Ready");
    EXPECT_EQ(s.run.stages.size(), 11u);
    // Before the first run there is no kind and no curve, which must show as unset and not as an
    // empty run.
    EXPECT_FALSE(s.run.kind);
    EXPECT_FALSE(s.curve.run);
    EXPECT_TRUE(s.runsEnded.empty());
}

TEST_F(RemoteStatus, ATrapRunsStepsItsSoakCountdownItsCurveAndItsCount) {
    insertTrap();
    remote::RemoteSnapshot s = form().remoteSnapshot();
    EXPECT_TRUE(s.run.active);
    EXPECT_EQ(s.run.kind, "trap");
    EXPECT_TRUE(s.run.hotLamp);

    runUntil([&] { return form().stage() == RunStage::TrapHeating; });
    EXPECT_EQ(form().remoteSnapshot().run.step, "Heating");
    // The lamp marks the start of the soak, so the 10 s that follow are counted from there to
    // within one 100 ms step.
    runUntil([&] { return form().ApdsLightSTime->lit(); });
    panel.run(seconds(10));
    s = form().remoteSnapshot();
    EXPECT_EQ(s.run.stage, "trap_soaking");
    ASSERT_TRUE(s.run.soakSecondsLeft);
    // The soak's 45 s less the 10 s gone, give or take the poll that saw it start.
    EXPECT_NEAR(*s.run.soakSecondsLeft, 35, 2);
    // Built from the number in the same snapshot, so text and count must agree even when the count
    // is a second or two off 35.
    EXPECT_EQ(s.run.step, "Soak " + std::to_string(*s.run.soakSecondsLeft) + " s left");
    EXPECT_TRUE(s.run.soakLamp);
    EXPECT_EQ(s.curve.seconds.size(), s.curve.degrees.size());
    // An assertion, since back() on an empty curve would be undefined.
    ASSERT_GT(s.curve.degrees.size(), 5u);
    EXPECT_NEAR(s.curve.degrees.back(), 450.0, 2.0);

    runUntil([&] { return form().endOfSeq(); });
    panel.run(seconds(1));
    s = form().remoteSnapshot();
    EXPECT_FALSE(s.run.active);
    EXPECT_EQ(s.run.step, "Please remove sample trap");
    EXPECT_FALSE(s.curve.live);
    EXPECT_EQ(runsEnded("trap", "completed"), 1u);

    // The message stays until the trap is out, and time must pass before the panel sees that it is
    // gone.
    panel.detector.setTrapInserted(false);
    panel.run(seconds(12));
    EXPECT_EQ(form().remoteSnapshot().run.step, "Ready");
}

TEST_F(RemoteStatus, AnAbortedRunIsCountedAsAborted) {
    insertTrap();
    panel.run(seconds(5));
    form().Abort1->trigger();
    runUntil([&] { return !isRunStage(form().stage()); });
    // Both outcomes are checked, so a run counted twice, as aborted and as completed, would show.
    EXPECT_EQ(runsEnded("trap", "aborted"), 1u);
    EXPECT_EQ(runsEnded("trap", "completed"), 0u);
}

TEST(RemoteSettingsFile, ReadWithDefaultsAndWrittenBack) {
    PanelHarness panel;
    struct Case {
        const char* section;
        RemoteSettings expected;
    };
    RemoteSettings defaults;
    RemoteSettings full{.enabled = true,
                        .address = "0.0.0.0",
                        .port = 9000,
                        .token = "abc",
                        .certificate = "/etc/kyrno/cert.pem",
                        .key = "/etc/kyrno/key.pem"};
    // 70000 is above the highest port, 65535, and the address is empty, so both fall back to their
    // defaults. Enabled=1 still counts: a bad value does not discard the good ones beside it.
    RemoteSettings badPort = defaults;
    badPort.enabled = true;
    const Case cases[] = {
        {"", defaults},
        {"[Remote]\r\n", defaults},
        {"[Remote]\r\nEnabled=1\r\nAddress=0.0.0.0\r\nPort=9000\r\nToken=abc\r\n"
         "Certificate=/etc/kyrno/cert.pem\r\nKey=/etc/kyrno/key.pem\r\n",
         full},
        {"[Remote]\r\nEnabled=1\r\nPort=70000\r\nAddress=\r\n", badPort},
        {"[Remote]\r\nEnabled=yes\r\nPort=0\r\n", defaults},
    };
    for (const Case& c : cases) {
        panel.writeConfig(c.section);
        IniFile file(panel.configPath);
        EXPECT_EQ(readRemoteSettings(file), c.expected) << c.section;
        // Written over each case's own text, including a file with no section at all; the settings
        // read must stay the same.
        writeRemoteSettings(file, c.expected);
        EXPECT_EQ(readRemoteSettings(file), c.expected) << c.section << " written back";
    }
}

}  // namespace
}  // namespace kyrno::testing
