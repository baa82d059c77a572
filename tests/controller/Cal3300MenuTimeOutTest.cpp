#include <algorithm>
#include <string>
#include <vector>

#include "FrontPanelBench.h"

namespace kyrno::testing {
namespace {

using namespace std::chrono_literals;
using Texts = std::vector<std::string>;
using Steps = std::vector<int>;

// The menu closes 11 one-second ticks after the last key action.
constexpr Duration kTimeOut = 11s;

class MenuTimeOut : public FrontPanelBench {
protected:
    // Opens the menu on an item, presses a key once and runs to the time-out; returns its time.
    Duration changeAndTimeOut(Item item, const char* keyName) {
        openOn(item);
        click(key(*cal, keyName));
        const Duration timeOut = runtime.elapsed() + kTimeOut;
        runtime.waitFor(kTimeOut);
        return timeOut;
    }
    // The frames heard from a time on, with their times from then, up to a limit.
    std::vector<std::pair<std::string, Duration>> timedFrames(Duration from, Duration limit) {
        std::vector<std::pair<std::string, Duration>> timed;
        for (const Frame& frame : framesSince(from)) {
            if (frame.at - from < limit) timed.emplace_back(frame.text, frame.at - from);
        }
        return timed;
    }
};

// A changed rate is written between the keypad handshakes; a changed switch only takes the
// handshakes (the next heating start sends it); with nothing changed the poll just resumes.
TEST_F(MenuTimeOut, WritesTheRampRateUnderTheKeypadLock) {
    openAndRead();
    cal->setRampRate(49);
    std::vector<bool> selectDuringWrite;
    runtime.startTimer(kTimeOut + 2500ms, [&] { selectDuringWrite.push_back(selectEnabled()); });
    const Duration rateTimeOut = changeAndTimeOut(SPRR, "btnUp");
    // The write runs inside the tick that timed out, so it is over when that returns.
    runtime.waitFor(1s);
    using Timed = std::vector<std::pair<std::string, Duration>>;
    EXPECT_EQ(timedFrames(rateTimeOut, 6500ms), (Timed{{"768=5", 0s},
                                                       {"5376=0", 1s},
                                                       {"720=50", 2s},
                                                       {"768=6", 3s},
                                                       {"5632=0", 4s},
                                                       {"R28", 5200ms},
                                                       {"R28", 5200ms + ticks(18)}}));
    EXPECT_EQ(controller.registerValue(720), 50);
    EXPECT_FALSE(controller.keypadLocked());
    EXPECT_EQ(gaugeStepsSince(rateTimeOut), (Steps{10, 45, 80, 85, 100, 0}));
    // The last tick shows the mnemonic, then the menu closes.
    const Texts shown = textsSince(rateTimeOut);
    ASSERT_GE(shown.size(), 5u);
    EXPECT_EQ(Texts(shown.begin(), shown.begin() + 4), (Texts{"SPRR", "", "LOCK", "UNLO"}));
    EXPECT_EQ(selectDuringWrite, std::vector<bool>{false});
    EXPECT_TRUE(selectEnabled());

    const Duration switchTimeOut = changeAndTimeOut(SPRN, "btnUp");
    runtime.waitFor(1s);
    EXPECT_EQ(timedFrames(switchTimeOut, 5500ms), (Timed{{"768=5", 0s},
                                                         {"5376=0", 1s},
                                                         {"768=6", 2500ms},
                                                         {"5632=0", 3500ms},
                                                         {"R28", 4700ms}}));
    EXPECT_EQ(gaugeStepsSince(switchTimeOut), (Steps{10, 80, 85, 100, 0}));

    const Duration unchangedTimeOut = changeAndTimeOut(SPRN, "btnUp");
    runtime.waitFor(2s);
    EXPECT_EQ(timedFrames(unchangedTimeOut, 2s),
              (Timed{{"R28", 0s}, {"R28", ticks(18)}, {"R28", ticks(36)}}));
    EXPECT_TRUE(events.empty());
}

// Sixteen failed locks give "ERR5" with the poll paused and the gauge where it stopped. The rate
// was never written, so the next time-out tries again, from the count the failure left: a
// single failed lock is then enough for "ERR5".
TEST_F(MenuTimeOut, Err5WhenTheKeypadNeverLocksAndTheRateIsTriedAgain) {
    openAndRead();
    controller.setSilent(true);
    const Duration timeOut = changeAndTimeOut(SPRR, "btnUp");
    ASSERT_EQ(count("Error5"), 1);
    EXPECT_EQ(firstEvent("Error5")->at - timeOut, 16s);
    EXPECT_EQ(frameTextsSince(timeOut), Texts(16, "768=5"));
    EXPECT_EQ(displayText(), "ERR5");
    EXPECT_EQ(gaugeStepsSince(timeOut), Steps{10});
    EXPECT_TRUE(selectEnabled());
    const Duration failed = runtime.elapsed();
    runtime.waitFor(10s);
    EXPECT_TRUE(frameTextsSince(failed).empty()) << "the poll stays paused";
    EXPECT_EQ(eventNames(), Texts{"Error5"});

    const Duration again = changeAndTimeOut(SPRR, "btnUp");
    runtime.waitFor(1100ms);
    EXPECT_EQ(frameTextsSince(again), Texts{"768=5"});
    EXPECT_EQ(count("Error5"), 2);

    controller.setSilent(false);
    const Duration recovered = changeAndTimeOut(SPRN, "btnDown");
    runtime.waitFor(6s);
    const Texts frames = frameTextsSince(recovered);
    ASSERT_GE(frames.size(), 3u);
    EXPECT_EQ(frames[2], "720=2") << "the rate that never reached the controller";
    EXPECT_EQ(controller.registerValue(720), 2);
    EXPECT_EQ(count("Error5"), 2);
}

// Sixteen failed unlocks after the rate was written give "ERR5" too; the rate counts as
// written, so the next time-out does not send it again.
TEST_F(MenuTimeOut, Err5WhenTheKeypadNeverUnlocksAndTheRateCountsAsWritten) {
    openAndRead();
    runtime.startTimer(kTimeOut + 2500ms, [this] { controller.setSilent(true); });
    const Duration timeOut = changeAndTimeOut(SPRR, "btnUp");
    ASSERT_EQ(count("Error5"), 1);
    Texts expected{"768=5", "5376=0", "720=1"};
    for (int attempt = 0; attempt < 16; ++attempt) expected.push_back("768=6");
    EXPECT_EQ(frameTextsSince(timeOut), expected);
    EXPECT_EQ(displayText(), "ERR5");
    EXPECT_EQ(gaugeStepsSince(timeOut), (Steps{10, 45, 80}));

    controller.setSilent(false);
    const Duration next = changeAndTimeOut(SPRR, "btnSelect");
    runtime.waitFor(1s);
    EXPECT_EQ(frameTextsSince(next), (Texts{"R28", "R28"}));
}

// A command that starts while the menu is open closes it: the menu's time-out would otherwise
// fall inside the command's waits, its handshakes interleaved with the command's and its poll
// answering for them. What the menu changed waits for its next time-out.
TEST_F(MenuTimeOut, ACommandClosesAnOpenMenuAndTheChangeWaitsForTheNextTimeOut) {
    openAndRead();
    const Duration opened = runtime.elapsed();
    openOn(SPRR);
    click(up());
    runtime.startTimer(2s, [this] { cal->WriteSetPoint(4000); });
    runtime.waitFor(30s);
    const Texts frames = frameTextsSince(opened);
    ASSERT_GE(frames.size(), 7u);
    EXPECT_EQ(Texts(frames.begin(), frames.begin() + 7),
              (Texts{"768=5", "5376=0", "127=4000", "768=6", "5632=0", "R127", "R28"}));
    EXPECT_EQ(static_cast<std::size_t>(std::count(frames.begin(), frames.end(), "R28")),
              frames.size() - 6)
        << "then only the poll";
    for (const std::string& shown : textsSince(opened + 7s)) {
        EXPECT_NE(shown, "SPRR") << "the menu no longer alternates";
    }

    const Duration timeOut = changeAndTimeOut(SPRR, "btnSelect");
    runtime.waitFor(3s);
    const Texts later = frameTextsSince(timeOut);
    EXPECT_NE(std::find(later.begin(), later.end(), "720=1"), later.end());
}

// "ErrC" is a caption with no item selected: UP starts the menu's timer, the caption stays for
// 11 ticks, then the display blanks and the poll resumes.
TEST_F(MenuTimeOut, UpOnTheErrCCaptionRestartsThePollAfterTheTimeOut) {
    openAndRead();
    controller.setSilent(true);
    ASSERT_TRUE(runUntilEvent("ErrorC", 5s));
    EXPECT_EQ(displayText(), "ErrC");
    controller.setSilent(false);
    const Duration pressed = runtime.elapsed();
    const std::size_t mark = texts.size();
    click(up());
    runtime.waitFor(kTimeOut - 1ms);
    EXPECT_TRUE(textsAfter(mark).empty());
    EXPECT_TRUE(frameTextsSince(pressed).empty());
    runtime.waitFor(1100ms);
    const Texts shown = textsAfter(mark);
    ASSERT_EQ(shown.size(), 2u) << "blank, then the temperature";
    EXPECT_EQ(shown[0], "");
    EXPECT_EQ(frameTextsSince(pressed), (Texts{"R28", "R28"}));
    EXPECT_EQ(count("ErrorC"), 1);
}

// Opening or closing the link closes the menu without its time-out: set point 1 keeps the
// menu's value as its working copy, and the next time-out commits it.
TEST_F(MenuTimeOut, OpeningOrClosingTheLinkClosesTheMenuWithoutItsTimeOut) {
    openAndRead();
    openOn(SP1);
    click(up());
    cal->CloseComPort();
    EXPECT_EQ(displayText(), "");
    const std::size_t closed = texts.size();
    runtime.waitFor(20s);
    EXPECT_TRUE(textsAfter(closed).empty());
    EXPECT_FLOAT_EQ(cal->SetPoint(), 450.0f);

    cal->OpenComPort();
    openOn(SP1);
    runtime.waitFor(2s);
    EXPECT_EQ(displayText(), "450.1");
    cal->OpenComPort();
    runtime.waitFor(20s);
    EXPECT_FLOAT_EQ(cal->SetPoint(), 450.0f);

    changeAndTimeOut(SP1, "btnSelect");
    EXPECT_NEAR(cal->SetPoint(), 450.1f, 1e-3f);
}

// A release always ends the hold, even one that came after the host cleared the caption: the
// menu then times out as usual instead of repeating at the fast pace for ever.
TEST_F(MenuTimeOut, AReleaseEndsTheHoldWhateverTheCaption) {
    openOn(SPRR);
    press(up());
    runtime.waitFor(15s);
    cal->setCaption("");
    release(up());
    runtime.waitFor(12s);
    click(select());
    EXPECT_EQ(displayText(), "SP1") << "the menu had closed";
}

// A hold whose release never arrives (a box that opened took the mouse) ends by itself after
// 3000 repeats, about 72 s, and the menu then times out.
TEST_F(MenuTimeOut, AHoldWithoutItsReleaseEndsByItself) {
    openOn(SPRR);
    press(up());
    runtime.waitFor(70s);
    EXPECT_EQ(displayText(), "9995");
    // The last repeat at 71.76 s; ticks once a second from 72.78 s, the 11th closes the menu.
    runtime.waitFor(11s);
    EXPECT_EQ(displayText(), "SPRR") << "alternating again";
    runtime.waitFor(1800ms);
    EXPECT_EQ(displayText(), "");
    click(select());
    EXPECT_EQ(displayText(), "SP1");
    release(up());
}

}  // namespace
}  // namespace kyrno::testing
