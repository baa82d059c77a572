#include <gtest/gtest.h>

#include <QLabel>

#include "OperatorMessages.h"
#include "PanelHarness.h"
#include "RadioGroup.h"

namespace kyrno::testing {
namespace {

TEST(StartupExchange, ResetGainModeFilterQueryThenTheStatusPoll) {
    PanelHarness panel;
    panel.start();
    panel.run(seconds(25));

    const auto seen = panel.commandsAt();
    ASSERT_GE(seen.size(), 9u);
    std::vector<std::string> texts;
    for (const auto& command : seen) texts.push_back(command.text);
    EXPECT_EQ(std::vector<std::string>(texts.begin(), texts.begin() + 9),
              (std::vector<std::string>{"!Z00", "!B00", "?A", "$F", "?A", "?A", "?A", "?A", "?A"}));

    // "!Z00" at once; 100 ms later the gain/mode command, which holds the line for 3 s before
    // its status query; 100 ms later "$F" and its query 500 ms on; the poll starts at once and
    // repeats every 9.9 s, each query followed by another 500 ms later.
    const auto gap = [&](std::size_t i) { return seen[i].at - seen[i - 1].at; };
    EXPECT_DOUBLE_EQ(seen[0].at, 0.0);
    EXPECT_NEAR(gap(1), 0.1, 1e-9);                   // Delay(0,100) after "!Z00"
    EXPECT_NEAR(gap(2), 3.0, 1e-9);                   // the gain/mode command's wait
    EXPECT_NEAR(gap(3), 0.1, 1e-9);                   // Delay(0,100), then "$F"
    EXPECT_NEAR(gap(4), 0.5, 1e-9);                   // "$F" is paced 500 ms
    EXPECT_NEAR(gap(5), 0.0, 1e-9);                   // the poll starts at once
    EXPECT_NEAR(gap(6), 0.5, 1e-9);                   // "?A" itself is paced, then queried again
    EXPECT_NEAR(seen[7].at - seen[5].at, 9.9, 1e-9);  // one poll period of 180 ticks later
    EXPECT_NEAR(gap(8), 0.5, 1e-9);
}

TEST(StartupExchange, StoredSelectionsAreSentAsOneGainModeByte) {
    PanelHarness panel;
    panel.writeConfig("[Kyrno]\r\nComPort=1\r\nGain=3\r\nMode=1\r\n");
    TMivraForm& form = panel.start();
    panel.run(seconds(5));
    const auto texts = panel.commandTexts();
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts[1], "!BF0");
    EXPECT_EQ(panel.detector.gainMode(), 0xF0);
    EXPECT_EQ(form.rgGain->itemIndex(), 3);
    EXPECT_EQ(form.rgMode->itemIndex(), 1);
}

TEST(StartupExchange, ASilentDetectorGetsTheExchangeButNoPoll) {
    PanelHarness panel;
    panel.detector.setSilent(true);
    TMivraForm& form = panel.start();
    panel.run(seconds(30));
    EXPECT_EQ(panel.commandTexts(), (std::vector<std::string>{"!Z00", "!B00", "?A", "$F", "?A"}));
    EXPECT_EQ(form.Label1->text(), "Absent");
    EXPECT_EQ(form.Label2->text(), "Absent");
    EXPECT_TRUE(panel.dialogs.boxes().empty());
}

TEST(StartupExchange, AnUnknownPortMakesTheOperatorChooseOne) {
    PanelHarness panel;
    panel.writeConfig("[Kyrno]\r\nComPort=7\r\n");
    panel.dialogs.answerPortDialog(1);
    TMivraForm& form = panel.start();
    panel.run(seconds(5));
    EXPECT_EQ(panel.dialogs.portDialogsShown(), 1);
    EXPECT_EQ(form.port().portNumber(), 1);
    EXPECT_EQ(panel.commandTexts().front(), "!Z00");
}

// Declining the port dialog (Cancel and Escape alike) ends the start-up at once: one dialog that
// says why it asks, one error that says what to do, the port closed and the settings' port kept.
struct DeclinedPortCase {
    const char* name;
    std::string config;
    bool detectorOff;
    std::string reason;
    std::string keptPort;
};

class DeclinedPort : public ::testing::TestWithParam<DeclinedPortCase> {};

TEST_P(DeclinedPort, EndsStartUpAskingOnceAndKeepsTheSettingsPort) {
    const DeclinedPortCase& c = GetParam();
    PanelHarness panel;
    panel.writeConfig(c.config);
    panel.detector.setDsr(!c.detectorOff);
    TMivraForm& form = panel.start();
    panel.run(seconds(30));

    ASSERT_EQ(panel.dialogs.portDialogsShown(), 1);
    EXPECT_EQ(panel.dialogs.portQuestions()[0].reason, c.reason);
    ASSERT_EQ(panel.dialogs.texts(), std::vector<std::string>{"No serial port was chosen"});
    EXPECT_EQ(panel.dialogs.boxes()[0].kind, BoxKind::Error);
    EXPECT_EQ(panel.dialogs.boxes()[0].informativeText, messages::kNoPortChosen);
    EXPECT_FALSE(form.port().isOpen());
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(panel.commandTexts(),
              c.detectorOff ? std::vector<std::string>{"!Z00"} : std::vector<std::string>{});
    panel.exitProgram();
    EXPECT_NE(panel.readConfig().find("[Kyrno]\r\n" + c.keptPort + "\r\n"), std::string::npos)
        << panel.readConfig();
}

INSTANTIATE_TEST_SUITE_P(
    StartupExchange, DeclinedPort,
    ::testing::Values(
        DeclinedPortCase{"FirstStart", "", false, messages::kNoPortSetYet, "ComPort=0"},
        DeclinedPortCase{"PortZero", "[Kyrno]\r\nComPort=0\r\n", false, messages::kNoPortSetYet,
                         "ComPort=0"},
        DeclinedPortCase{"ConfiguredPortGone", "[Kyrno]\r\nComPort=7\r\n", false,
                         "The serial device SIM7 does not exist", "ComPort=7"},
        DeclinedPortCase{"DetectorSwitchedOff", "[Kyrno]\r\nComPort=1\r\n", true,
                         "No detector answers on port 1: its DSR line is low", "ComPort=1"}),
    [](const auto& info) { return std::string(info.param.name); });

// After a first start's port dialog was declined, "Reset" asks again (its gain/mode command needs
// the port), saying why, and the port chosen then is the one the settings keep.
TEST(StartupExchange, AFirstStartDeclinedThenResetAsksAgainAndKeepsThePortChosen) {
    PanelHarness panel;
    panel.writeConfig("");
    TMivraForm& form = panel.start();
    panel.run(seconds(5));
    ASSERT_EQ(panel.dialogs.portDialogsShown(), 1);

    panel.dialogs.answerPortDialog(1);
    form.Reset1->trigger();
    panel.run(seconds(10));

    ASSERT_EQ(panel.dialogs.portDialogsShown(), 2);
    EXPECT_EQ(panel.dialogs.portQuestions()[1].reason, messages::kNoPortSetYet);
    EXPECT_TRUE(form.port().isOpen());
    EXPECT_EQ(panel.commandTexts().front(), "!B00");
    panel.exitProgram();
    EXPECT_NE(panel.readConfig().find("ComPort=1\r\n"), std::string::npos) << panel.readConfig();
}

TEST(StartupExchange, DetectorSwitchedOffAsksForAPortUntilDsrIsHigh) {
    PanelHarness panel;
    DetectorSim second;
    panel.hub.connect(2, second, "Second detector");
    panel.detector.setDsr(false);
    panel.dialogs.answerPortDialog(1);  // still off: asked again
    panel.dialogs.answerPortDialog(2);
    TMivraForm& form = panel.start();
    panel.run(seconds(5));
    EXPECT_EQ(panel.dialogs.portDialogsShown(), 2);
    EXPECT_EQ(form.port().portNumber(), 2);
    // "!Z00" went to the switched-off detector; the exchange goes on with the one that answers.
    EXPECT_EQ(panel.commandTexts(1), std::vector<std::string>{"!Z00"});
    EXPECT_EQ(panel.commandTexts(2),
              (std::vector<std::string>{"!B00", "?A", "$F", "?A", "?A", "?A"}));
}

}  // namespace
}  // namespace kyrno::testing
