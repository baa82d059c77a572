/*
 * Feeds hand-written reply frames to the panel and checks what its labels, lamps, counter and
 * filter box then show. The detector is silenced, so the replies come from the test alone, and
 * virtual time must run on for their bytes to arrive. A status frame has four hexadecimal digits,
 * a comma, the command's letter and two more digits, ended by a carriage return. The port's piece
 * size sets how bytes are grouped into data events, which the split, joined and activity tests
 * rely on.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QLocale>
#include <QToolButton>

#include "ColorPanel.h"
#include "Colors.h"
#include "PanelHarness.h"
#include "SimSerialPort.h"
#include "SpinEdit.h"
#include "StatusLight.h"

namespace kyrno::testing {
namespace {

// A panel after its start-up exchange with a detector that answers nothing by itself: the
// test sends the frames. The last command is then the status query "?A".
class ReplyParsing : public ::testing::Test {
protected:
    void SetUp() override {
        // Set before start(), so the start-up queries go unanswered too. The assertion below makes
        // sure "?A" is the command waiting, without which the A frames would be dropped.
        panel.detector.setSilent(true);
        panel.start();
        panel.run(seconds(5));
        ASSERT_EQ(form().command(), "?A");
    }

    TMivraForm& form() { return *panel.form; }
    SimSerialPort& port() { return dynamic_cast<SimSerialPort&>(form().port()); }
    // At 2400 baud and 10 bits a character, a nine-character frame takes 37.5 ms and two take 75
    // ms, so 200 ms is enough for either.
    void receive(const std::string& bytes) {
        panel.detector.sendRaw(bytes);
        panel.run(milliseconds(200));
    }
    // Qt may put off applying a widget's style, so the label is polished before its palette is
    // read.
    static QString labelColor(QLabel* label) {
        label->ensurePolished();
        return label->palette().color(QPalette::WindowText).name();
    }

    PanelHarness panel;
};

struct StatusCase {
    const char* frame;
    const char* signal;
    bool argon;
    bool air;
    bool trap;
};

TEST_F(ReplyParsing, StatusRepliesDriveSignalGasLabelsLampAndLeds) {
    // The signal is the count divided by ten: hex 0123 is 291, shown as 29.100. In the last digit
    // bit 2 is argon, bit 3 is air and bit 0 means no trap, so 5 (0101) gives argon present, air
    // absent and no trap.
    const StatusCase cases[] = {
        {"0000,A0E\r", "   0.000", true, true, true},
        {"FFFF,A01\r", "6553.500", false, false, false},
        {"0123,A05\r", "  29.100", true, false, false},
        {"0010,A08\r", "   1.600", false, true, true},
        {"0010,A0F\r", "   1.600", true, true, false},
        {"0010,Af2\r", "   1.600", false, false, true},  // bits 1 and 4-7 mean nothing
    };
    for (const StatusCase& c : cases) {
        receive(c.frame);
        SCOPED_TRACE(c.frame);
        EXPECT_EQ(form().Signal->text().toStdString(), c.signal);
        EXPECT_EQ(form().Label1->text(), c.argon ? "Present" : "Absent");
        EXPECT_EQ(form().Label2->text(), c.air ? "Present" : "Absent");
        EXPECT_EQ(labelColor(form().Label1), (c.argon ? colors::green : colors::red).name());
        EXPECT_EQ(labelColor(form().Label2), (c.air ? colors::green : colors::red).name());
        EXPECT_EQ(form().ApdsLightSample->lit(), c.trap);
        EXPECT_EQ(form().ReplyLed->color(), colors::lime);
        EXPECT_EQ(form().StreamLed->color(), colors::lime);
    }
}

TEST_F(ReplyParsing, TrapCounterCountsConsecutiveReportsAndRestartsWithoutTheTrap) {
    for (int i = 1; i <= 6; ++i) {
        receive("0000,A0E\r");
        EXPECT_EQ(form().okCounter(), i);
    }
    // F has bit 0 set, so the trap is gone and the count drops from 6 straight to 0.
    receive("0000,A0F\r");
    EXPECT_EQ(form().okCounter(), 0);
    EXPECT_FALSE(form().ApdsLightSample->lit());
    receive("0000,A0E\r");
    EXPECT_EQ(form().okCounter(), 1);
}

TEST_F(ReplyParsing, AFrameSplitOverManyEventsIsParsedWhenItsCarriageReturnArrives) {
    // One character for each data event, so the panel has to collect the frame over nine events.
    port().setPieceSize(1);
    panel.detector.sendRaw("0123,A0E\r");
    // Eight characters in, the frame is still waiting.
    panel.run(milliseconds(20 + 8 * 1000 * 10 / 2400));
    EXPECT_EQ(form().okCounter(), 0);
    panel.run(milliseconds(100));
    EXPECT_EQ(form().okCounter(), 1);
    EXPECT_EQ(form().Signal->text(), "  29.100");
}

TEST_F(ReplyParsing, TwoFramesArrivingTogetherAreBothParsed) {
    // 18 characters are two whole frames in one event, so parsing must go on past the first
    // carriage return. The second count stays on show: hex 0456 is 1110, or 111.000.
    port().setPieceSize(18);
    receive("0123,A0E\r0456,A0E\r");
    EXPECT_EQ(form().okCounter(), 2);
    EXPECT_EQ(form().Signal->text(), " 111.000");
}

TEST_F(ReplyParsing, NoiseAndMismatchedFramesAreDroppedWithoutAMessage) {
    receive("0000,A0E\r");
    ASSERT_EQ(form().okCounter(), 1);
    // The frames ending in 0F report no trap and a new count, so accepting one would reset the
    // counter and change the signal.
    const char* rejected[] = {
        "xx0123,A0F\r",  // stray characters before a frame
        "0123,B0F\r",    // answers another command
        "0123,a0F\r",    // the echo is matched exactly
        "0123,A0F\n",    // LF where CR belongs, then the next frame's CR spoils it
        "\r",
        "0Z23,A0F\r",  // count not hexadecimal
        "0123,A0\r",   // short
    };
    for (const char* bytes : rejected) receive(bytes);
    EXPECT_EQ(form().okCounter(), 1);
    EXPECT_EQ(form().Signal->text(), "   0.000");
    EXPECT_TRUE(panel.dialogs.boxes().empty());
    // A good frame straight after the noise: anything left over from the rejected bytes would
    // spoil it.
    receive("0123,A0E\r");
    EXPECT_EQ(form().okCounter(), 2);
}

TEST_F(ReplyParsing, ActivityLedFlipsOnEveryDataEvent) {
    // Three characters make one event, so each send flips the LED once and the second flip brings
    // the first colour back.
    port().setPieceSize(3);
    const QColor before = form().ActiveLed->color();
    panel.detector.sendRaw("012");
    panel.run(milliseconds(100));
    EXPECT_NE(form().ActiveLed->color(), before);
    panel.detector.sendRaw("345");
    panel.run(milliseconds(100));
    EXPECT_EQ(form().ActiveLed->color(), before);
}

TEST_F(ReplyParsing, SignalUsesTheRegionalDecimalSeparator) {
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    receive("0123,A0E\r");
    // The default locale is shared by the whole process, so it is put back before other tests run.
    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(form().Signal->text(), "  29,100");
}

TEST_F(ReplyParsing, AFilterReplyToAnotherFilterCommandOnlyUpdatesTheSignal) {
    form().speFilter->setValue(32);
    // Set before the click, because the click's handler itself waits for the reply while virtual
    // time runs. The set value 32 is hex 20, while the reply echoes 40, which would put 64 in the
    // box if it were taken.
    panel.runtime.startTimer(milliseconds(100), [&] { panel.detector.sendRaw("0123,F40\r"); });
    form().btnSetFilter->click();
    EXPECT_EQ(panel.commandTexts(1, 5.0).front(), "*F20");
    EXPECT_EQ(form().speFilter->value(), 32);
    EXPECT_EQ(form().Signal->text(), "  29.100");
}

TEST(FilterQueryReply, SetsTheSpinEditWithinOneToSixtyFour) {
    // The value is hexadecimal and held within the range: 40 is 64, 00 is raised to 1, FF (255) is
    // cut to 64, and 10 is 16.
    const std::pair<const char*, int> cases[] = {
        {"0123,F40\r", 64}, {"0123,F00\r", 1}, {"0123,FFF\r", 64}, {"0123,F10\r", 16}};
    for (const auto& [frame, shown] : cases) {
        // A new panel for each case, since the filter is queried during start-up.
        PanelHarness panel;
        panel.detector.setSilent(true);
        // "$F" leaves 3.2 s after start; its reply comes within its 500 ms wait.
        panel.runtime.startTimer(milliseconds(3400),
                                 [&, frame = frame] { panel.detector.sendRaw(frame); });
        // Returns after the start-up exchange, so the reply has been handled and no further run is
        // needed.
        TMivraForm& form = panel.start();
        EXPECT_EQ(form.speFilter->value(), shown) << frame;
        EXPECT_EQ(form.Signal->text(), "  29.100") << frame;
    }
}

}  // namespace
}  // namespace kyrno::testing
