/*
 * Checks what the panel sends when its controls are used, and how long it waits before the status
 * query that follows. The fixture starts a panel, lets it settle and notes the time, so that later
 * checks see only the commands a test caused. Times come from the harness's clock, and a click
 * returns only after its wait has run, with timers still firing meanwhile. The last two tests
 * start without a port and follow the click through the port dialog.
 */
#include <gtest/gtest.h>

#include <QRadioButton>
#include <QToolButton>

#include "ColorPanel.h"
#include "Colors.h"
#include "PanelHarness.h"
#include "RadioGroup.h"
#include "SpinEdit.h"

namespace kyrno::testing {
namespace {

// A running panel whose start-up exchange and first poll are over.
class CommandPacing : public ::testing::Test {
protected:
    void SetUp() override {
        panel.start();
        panel.run(seconds(5));
        startedAt = panel.seconds();
    }

    std::vector<PanelHarness::SeenCommand> sinceStart() const {
        return panel.commandsAt(1, startedAt);
    }

    // Exactly the command, then the status query the given pause after it.
    void expectCommandThenQuery(const std::string& command, double pause) {
        // The pause has already passed inside the click, so a tenth of a second is enough here
        // even when the pause is three seconds.
        panel.run(milliseconds(100));
        const auto seen = sinceStart();
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_EQ(seen[0].text, command);
        EXPECT_EQ(seen[1].text, "?A");
        EXPECT_NEAR(seen[1].at - seen[0].at, pause, 1e-9);
    }

    PanelHarness panel;
    double startedAt = 0;
};

TEST_F(CommandPacing, GainChoiceHoldsTheLineThreeSecondsThenQueriesStatus) {
    // The gain's index is sent as a multiple of hex 40: items 0 to 3 give 00, 40, 80 and C0.
    panel.form->rgGain->item(3)->click();
    expectCommandThenQuery("!BC0", 3.0);
    EXPECT_EQ(panel.form->command(), "?A");
}

TEST_F(CommandPacing, ApplyFilterSendsTheSpinValueThenQueriesHalfASecondLater) {
    panel.form->speFilter->setValue(64);
    EXPECT_TRUE(sinceStart().empty()) << "changing the spin edit alone sends nothing";
    panel.form->btnSetFilter->click();
    // The value goes out in hexadecimal: 64 is 40.
    expectCommandThenQuery("*F40", 0.5);
    EXPECT_EQ(panel.detector.filter(), 64);
}

TEST_F(CommandPacing, NoStatusQueryWhileDsrIsLow) {
    // DCD stays high, so the drop is no lost line: only the query is left out.
    panel.detector.setDcd(true);
    panel.detector.setDsr(false);
    panel.form->rgMode->item(2)->click();
    panel.run(milliseconds(100));
    EXPECT_EQ(panel.commandTexts(1, startedAt), std::vector<std::string>{"!B20"});
    EXPECT_EQ(panel.form->command(), "!B20");
}

TEST_F(CommandPacing, ReplyLedTurnsGreenWithEachCommandAndLimeWithItsReply) {
    TMivraForm& form = *panel.form;
    panel.detector.setAnswerDelay(milliseconds(200));
    ASSERT_EQ(form.ReplyLed->color(), colors::lime);
    // Set before the click, because the click does not return until the reply is in. At 100 ms the
    // command is out and its answer, due at 200 ms, is still to come.
    panel.runtime.startTimer(milliseconds(100), [&] {
        EXPECT_EQ(form.ReplyLed->color(), colors::green) << "green while the reply is awaited";
    });
    form.btnSetFilter->click();
    EXPECT_EQ(form.ReplyLed->color(), colors::lime);
}

TEST_F(CommandPacing, AGainChangeDuringAnotherGainWaitGoesOutAtOnceAndBothWaitsRunOut) {
    TMivraForm& form = *panel.form;
    // Fires inside the wait of the click below, so one click handler runs nested in another.
    // Counting from the first command: !B40 at 0 s, !B80 at 1 s, and both queries at 4 s.
    panel.runtime.startTimer(seconds(1), [&] { form.rgGain->item(2)->click(); });
    form.rgGain->item(1)->click();
    panel.run(milliseconds(100));
    const auto seen = sinceStart();
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].text, "!B40");
    EXPECT_EQ(seen[1].text, "!B80");
    EXPECT_NEAR(seen[1].at - seen[0].at, 1.0, 1e-9);
    // The inner command's wait ends 3 s after it; the outer one, which ended meanwhile, returns
    // only then and sends its own query.
    EXPECT_EQ(seen[2].text, "?A");
    EXPECT_EQ(seen[3].text, "?A");
    EXPECT_NEAR(seen[2].at - seen[1].at, 3.0, 1e-9);
    EXPECT_NEAR(seen[3].at - seen[2].at, 0.0, 1e-9);
}

TEST(CommandOnClosedPort, OpensThePortFirstAskingTheOperatorWhenNoneIsSet) {
    PanelHarness panel;
    // No ComPort key, so the panel starts with its port closed.
    panel.writeConfig("[Kyrno]\r\n");
    TMivraForm& form = panel.start();
    panel.run(seconds(5));
    ASSERT_FALSE(form.port().isOpen());
    // The answer has to be in place before the click, since the dialog opens and closes within it.
    panel.dialogs.answerPortDialog(1);
    form.rgGain->item(0)->click();
    panel.run(milliseconds(100));
    EXPECT_TRUE(form.port().isOpen());
    EXPECT_EQ(panel.commandTexts(), (std::vector<std::string>{"!B00", "?A"}));
}

TEST(CommandOnClosedPort, AnErrorOfTheClickIsShownAndTheWindowGoesOn) {
    PanelHarness panel;
    panel.writeConfig("[Kyrno]\r\n");
    TMivraForm& form = panel.start();
    panel.run(seconds(5));
    // Drops whatever start-up showed, so that the list below holds only this click's message.
    panel.dialogs.clear();
    form.rgMode->item(1)->click();  // the operator declines to choose a port
    EXPECT_EQ(panel.dialogs.texts(), std::vector<std::string>{"No serial port was chosen"});
    // The choice stays where the operator put it although its command was not sent.
    EXPECT_EQ(form.rgMode->itemIndex(), 1);
    panel.dialogs.answerPortDialog(1);
    form.rgMode->item(2)->click();
    panel.run(milliseconds(100));
    // The list covers the whole run, so it also shows that the declined click sent nothing.
    EXPECT_EQ(panel.commandTexts(), (std::vector<std::string>{"!B20", "?A"}));
}

}  // namespace
}  // namespace kyrno::testing
