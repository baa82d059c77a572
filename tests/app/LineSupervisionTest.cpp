#include <gtest/gtest.h>

#include <QLabel>

#include "ColorPanel.h"
#include "Colors.h"
#include "PanelHarness.h"

namespace kyrno::testing {
namespace {

class LineSupervision : public ::testing::Test {
protected:
    void SetUp() override {
        panel.start();
        panel.run(seconds(5));
    }

    TMivraForm& form() { return *panel.form; }
    int queriesBetween(double from, double to) const {
        int count = 0;
        for (const auto& command : panel.commandsAt(1, from)) {
            if (command.at < to && command.text == "?A") ++count;
        }
        return count;
    }
    void expectLeds(const QColor& active, const QColor& reply, const QColor& stream) {
        EXPECT_EQ(form().ActiveLed->color(), active);
        EXPECT_EQ(form().ReplyLed->color(), reply);
        EXPECT_EQ(form().StreamLed->color(), stream);
    }

    PanelHarness panel;
};

TEST_F(LineSupervision, DsrThatStaysLowIsReportedOnceAfter990Milliseconds) {
    const double droppedAt = panel.seconds();
    panel.detector.setDsr(false);
    panel.run(milliseconds(980));
    EXPECT_TRUE(panel.dialogs.boxes().empty());
    panel.run(milliseconds(20));
    ASSERT_EQ(panel.dialogs.texts(),
              std::vector<std::string>{"Lost Communication with Instrument"});
    const RecordingDialogs::Box& box = panel.dialogs.boxes()[0];
    EXPECT_EQ(box.kind, BoxKind::Warning);
    EXPECT_NEAR(std::chrono::duration<double>(box.opened.time_since_epoch()).count() - droppedAt,
                0.99, 0.005);
    expectLeds(colors::green, colors::red, colors::red);
    // Replies that still come turn the LEDs back, but the loss is not reported again.
    panel.run(seconds(30));
    EXPECT_EQ(panel.dialogs.boxes().size(), 1u);
}

TEST_F(LineSupervision, DsrBackWithin990MillisecondsIsNoLoss) {
    const QColor active = form().ActiveLed->color();
    panel.detector.setDsr(false);
    panel.run(milliseconds(600));
    panel.detector.setDsr(true);
    panel.run(seconds(3));
    EXPECT_TRUE(panel.dialogs.boxes().empty());
    EXPECT_EQ(form().ReplyLed->color(), colors::lime);
    EXPECT_EQ(form().StreamLed->color(), colors::lime);
    EXPECT_EQ(form().ActiveLed->color(), active);
}

TEST_F(LineSupervision, DsrDropWithDcdHighIsNotChecked) {
    panel.detector.setDcd(true);
    panel.run(milliseconds(100));
    panel.detector.setDsr(false);
    panel.run(seconds(5));
    EXPECT_TRUE(panel.dialogs.boxes().empty());
}

TEST_F(LineSupervision, EachNewDropIsReportedAgain) {
    panel.dialogs.setCloseAfter(milliseconds(100));
    for (int drop = 0; drop < 2; ++drop) {
        panel.detector.setDsr(false);
        panel.run(seconds(2));
        panel.detector.setDsr(true);
        panel.run(seconds(2));
    }
    EXPECT_EQ(panel.dialogs.texts(),
              std::vector<std::string>(2, "Lost Communication with Instrument"));
}

TEST_F(LineSupervision, StatusPollRunsEvery180TicksAndStopsAfterOneSilentPeriod) {
    // Start-up ends with the poll's first pair of queries at 3.7 s; the next pair comes one
    // period of 180 ticks later.
    panel.run(seconds(10));
    EXPECT_EQ(queriesBetween(5, 13.59), 0);
    EXPECT_EQ(queriesBetween(13.59, 14.3), 2);
    panel.detector.setSilent(true);
    panel.run(seconds(60));
    // The poll after the silence begins still finds the earlier replies and asks once more;
    // the one after it finds nothing and stops for good, even when the detector answers again.
    EXPECT_EQ(queriesBetween(14.3, 24.1), 2);
    EXPECT_EQ(queriesBetween(24.1, 80), 0);
    panel.detector.setSilent(false);
    panel.run(seconds(60));
    EXPECT_EQ(queriesBetween(65, 130), 0);
    EXPECT_TRUE(panel.dialogs.boxes().empty());
}

TEST_F(LineSupervision, ResetWithDsrHighResendsGainModeAndGreensTheLeds) {
    panel.detector.setSilent(true);
    panel.run(seconds(30));  // the poll has stopped
    const double resetAt = panel.seconds();
    form().Signal->setText("12.300");
    form().Reset1->trigger();
    EXPECT_EQ(form().Signal->text(), "0.000");
    expectLeds(colors::green, colors::green, colors::green);
    panel.run(milliseconds(100));
    EXPECT_EQ(panel.commandTexts(1, resetAt), (std::vector<std::string>{"!B00", "?A"}));
    EXPECT_TRUE(panel.dialogs.boxes().empty());
    panel.detector.setSilent(false);
    panel.run(seconds(30));
    EXPECT_EQ(panel.commandTexts(1, resetAt).size(), 2u)
        << "the poll Reset restarts finds no reply to Reset's query and stops again";
}

TEST_F(LineSupervision, ResetWithDsrLowComplainsThenOpensTheLineAgain) {
    DetectorSim second;
    panel.hub.connect(2, second, "Second detector");
    panel.detector.setDcd(true);  // no lost-line report in this test
    panel.detector.setDsr(false);
    panel.run(milliseconds(100));
    panel.dialogs.answerPortDialog(2);
    const double resetAt = panel.seconds();
    form().Reset1->trigger();
    panel.run(milliseconds(100));
    ASSERT_EQ(panel.dialogs.texts(),
              std::vector<std::string>{"Can not Communicate with Instrument"});
    EXPECT_EQ(panel.dialogs.boxes()[0].kind, BoxKind::Error);
    // The gain/mode command without its query, then "!Z00" on the dead line before the operator
    // is asked; the exchange then runs on the chosen port (the status poll, still armed, may
    // ask in between) and starts the poll there again.
    EXPECT_EQ(panel.commandTexts(1, resetAt), (std::vector<std::string>{"!B00", "!Z00"}));
    std::vector<std::string> exchange;
    for (const std::string& text : panel.commandTexts(2)) {
        if (text != "?A" || exchange.empty() || exchange.back() != "?A") exchange.push_back(text);
    }
    EXPECT_EQ(exchange, (std::vector<std::string>{"!B00", "?A", "$F", "?A"}));
    EXPECT_GE(panel.commandTexts(2).size(), 6u);
    EXPECT_EQ(form().port().portNumber(), 2);
}

}  // namespace
}  // namespace kyrno::testing
