#include <functional>
#include <string>
#include <vector>

#include "FrontPanelBench.h"
#include "LedDisplay.h"

namespace kyrno::testing {
namespace {

using namespace std::chrono_literals;
using Texts = std::vector<std::string>;

// The 48 slow repeats of a held key take 500 + 490 + ... + 30 ms; the fast ones follow every
// 20 ms.
constexpr Duration kSlowRepeats = 12720ms;
constexpr Duration kFastRepeat = 20ms;

using FrontPanel = FrontPanelBench;

TEST_F(FrontPanel, SelectWalksThroughTheNineItemsShowingMnemonicThenValue) {
    openAndRead();
    const struct {
        const char* mnemonic;
        const char* value;
    } items[] = {
        {"SP1", "450.0"}, {"SP2", " 40.0"}, {"SPRR", "   0"}, {"SPRN", " OFF"}, {"TIME", "  45"},
        {"COM", "   2"},  {"ADDR", "   1"}, {"BAUD", "9600"}, {"DATA", " N81"}, {"SP1", "450.0"},
    };
    const Duration opened = runtime.elapsed();
    for (const auto& item : items) {
        const std::size_t mark = texts.size();
        click(select());
        EXPECT_EQ(displayText(), item.mnemonic);
        runtime.waitFor(2s);
        EXPECT_EQ(textsAfter(mark), (Texts{item.mnemonic, item.value})) << item.mnemonic;
    }
    EXPECT_TRUE(frameTextsSince(opened).empty()) << "the poll pauses while the menu is open";
    EXPECT_TRUE(events.empty());
}

TEST_F(FrontPanel, TheMenuClosesOnTheEleventhTickAfterTheLastKeyAndCommitsSetPoint1) {
    openAndRead();
    cal->setSetPoint(459.9f);
    const Duration opened = runtime.elapsed();
    openOn(SP1);
    runtime.waitFor(2500ms);
    click(up());
    EXPECT_EQ(displayText(), "460.0");
    // The key's release starts the ticks again: at 3.5 .. 12.5 s they count to ten, the one at
    // 13.5 s closes the menu.
    runtime.waitFor(opened + 13400ms - runtime.elapsed());
    EXPECT_NE(displayText(), "");
    EXPECT_FLOAT_EQ(cal->SetPoint(), 459.9f) << "only the time-out commits it";
    runtime.waitFor(100ms);
    EXPECT_EQ(displayText(), "");
    EXPECT_NEAR(cal->SetPoint(), 460.0f, 1e-3f);
    runtime.waitFor(1s);

    const std::vector<Frame> frames = framesSince(opened);
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.front().text, "R28") << "nothing is written, the poll resumes";
    EXPECT_EQ(frames.front().at - opened, 13500ms);
    EXPECT_DOUBLE_EQ(controller.setPoint(), 20.0) << "the new set point waits for the next run";
}

// Set point 2 is brought down to set point 1 when its item is selected, and UP never takes it
// past set point 1.
TEST_F(FrontPanel, SetPoint2StaysAtOrBelowSetPoint1) {
    cal->setSetPoint(50.0f);
    cal->setPoint2 = 60.0f;
    openOn(SP2);
    runtime.waitFor(2s);
    EXPECT_EQ(displayText(), " 50.0");
    EXPECT_FLOAT_EQ(cal->setPoint2, 50.0f);
    click(up());
    EXPECT_EQ(displayText(), " 50.0");

    cal->setPoint2 = 49.95f;
    click(up());
    EXPECT_FLOAT_EQ(cal->setPoint2, 50.0f) << "a step stops at set point 1";
    click(down());
    EXPECT_EQ(displayText(), " 49.9");
}

// Single presses: a tenth of a degree or one unit, within each item's limits; a set-point step
// may pass its limit once, and the next press in that direction sets the limit.
TEST_F(FrontPanel, SinglePressesStepEachItemWithinItsLimits) {
    struct Case {
        const char* what;
        Item item;
        std::function<void(TCal3300&)> setUp;
        const char* keys;  // U for UP, D for DOWN
        Texts shown;       // after each key
    };
    const Case cases[] = {
        {"SP1 up", SP1, [](TCal3300& c) { c.setSetPoint(450.0f); }, "UD", {"450.1", "450.0"}},
        {"SP1 past its maximum, then to it",
         SP1,
         [](TCal3300& c) { c.setSetPoint(474.95f); },
         "UU",
         {"475.1", "475.0"}},
        {"SP1 at its minimum", SP1, [](TCal3300& c) { c.setSetPoint(300.0f); }, "D", {"300.0"}},
        {"SP1 below its minimum", SP1, [](TCal3300& c) { c.setSetPoint(100.0f); }, "D", {"300.0"}},
        {"SP2 at its maximum", SP2, [](TCal3300& c) { c.setPoint2 = 100.0f; }, "U", {"100.0"}},
        {"SP2 at its minimum",
         SP2,
         [](TCal3300& c) { c.setPoint2 = 40.0f; },
         "DU",
         {" 40.0", " 40.1"}},
        {"SPRR", SPRR, [](TCal3300& c) { c.setRampRate(50); }, "UUD", {"  51", "  52", "  51"}},
        {"SPRR at its maximum", SPRR, [](TCal3300& c) { c.setRampRate(9995); }, "U", {"9995"}},
        {"SPRR at 0", SPRR, [](TCal3300& c) { c.setRampRate(0); }, "D", {"   0"}},
        {"SPRN", SPRN, [](TCal3300& c) { c.setRampOn(false); }, "UUD", {"  ON", "  ON", " OFF"}},
        {"TIME", TIME, [](TCal3300& c) { c.setSoakTime(45); }, "UD", {"  46", "  45"}},
        {"TIME at its maximum", TIME, [](TCal3300& c) { c.setSoakTime(3600); }, "U", {"3600"}},
        {"TIME at 0", TIME, [](TCal3300& c) { c.setSoakTime(0); }, "D", {"   0"}},
        {"ADDR at its maximum",
         ADDR,
         [](TCal3300& c) { c.setAddress(247); },
         "UD",
         {" 247", " 246"}},
        {"ADDR at 1", ADDR, [](TCal3300& c) { c.setAddress(1); }, "DU", {"   1", "   2"}},
        {"BAUD",
         BAUD,
         [](TCal3300& c) { c.setBaudRate(TBaudRate::br4800); },
         "UUU",
         {"9600", "19200", "19200"}},
        {"BAUD at its slowest",
         BAUD,
         [](TCal3300& c) { c.setBaudRate(TBaudRate::br2400); },
         "DD",
         {"1200", "1200"}},
        {"DATA",
         DATA,
         [](TCal3300& c) { c.setDataBits(TDataBits::N81); },
         "UUUDDD",
         {" E81", " O81", " O81", " E81", " N81", " N81"}},
    };
    for (const Case& c : cases) {
        c.setUp(*cal);
        openOn(c.item);
        Texts shown;
        for (const char* k = c.keys; *k != '\0'; ++k) {
            click(*k == 'U' ? up() : down());
            shown.push_back(displayText());
        }
        EXPECT_EQ(shown, c.shown) << c.what;
        cal->CloseComPort();  // closes the menu
    }
}

// The line items change the component at once; the set points and the ramp wait for the
// time-out (set point 2 is the component's own field, so it changes at once too).
TEST_F(FrontPanel, LineItemsTakeEffectAtOnce) {
    openOn(ADDR);
    click(up());
    EXPECT_EQ(cal->Address(), 2);
    click(select());
    click(down());
    EXPECT_EQ(cal->BaudRate(), TBaudRate::br4800);
    click(select());
    click(up());
    EXPECT_EQ(cal->DataBits(), TDataBits::E81);
    EXPECT_EQ(cal->FDataBitsAsString, "E81");
    click(select());
    click(up());
    EXPECT_FLOAT_EQ(cal->SetPoint(), 450.0f);
}

// A held key steps once per tick, each tick 10 ms sooner than the last, from 500 ms down to
// 20 ms; after 48 steps of a tenth the set point moves by 2.1 every 20 ms. The release steps once
// more, at the single-press pace.
TEST_F(FrontPanel, AHeldKeyRepeatsEverSoonerUntilTheFastRepeat) {
    cal->setSetPoint(300.0f);
    openOn(SP1);
    const Duration pressed = runtime.elapsed();
    hold(up(), kSlowRepeats + 3 * kFastRepeat + 5ms);

    const std::vector<Seen> steps(texts.end() - 52, texts.end());
    ASSERT_EQ(steps.front().at, pressed + 500ms);
    std::vector<long> gaps;
    for (std::size_t i = 1; i < steps.size(); ++i) {
        gaps.push_back(
            std::chrono::duration_cast<milliseconds>(steps[i].at - steps[i - 1].at).count());
    }
    std::vector<long> expected;
    for (long interval = 490; interval >= 20; interval -= 10) expected.push_back(interval);
    expected.insert(expected.end(), {20, 20, 5});
    EXPECT_EQ(gaps, expected);
    EXPECT_EQ(steps[0].what, "300.1");
    EXPECT_EQ(steps[47].what, "304.8");
    EXPECT_EQ((Texts{steps[48].what, steps[49].what, steps[50].what, steps[51].what}),
              (Texts{"306.9", "309.0", "311.1", "311.2"}));

    // Released, the menu alternates once a second again and closes 11 ticks later.
    const std::size_t released = texts.size();
    runtime.waitFor(11s - 1ms);
    EXPECT_NE(displayText(), "");
    runtime.waitFor(1ms);
    const Texts alternating = textsAfter(released);
    ASSERT_EQ(alternating.size(), 12u);
    EXPECT_EQ((Texts{alternating[0], alternating[1], alternating[10], alternating[11]}),
              (Texts{"SP1", "311.2", "SP1", ""}));
}

// The first fast step of each band: set points step by 0.5 below 50, 1.1 below 250 and 2.1
// above; ramp rates by 1 below 100, 5 below 1000 and 10 above, and never past 9995.
TEST_F(FrontPanel, FastRepeatStepsByTheValuesBand) {
    struct Case {
        Item item;
        std::function<void(TCal3300&)> setUp;
        bool up;
        const char* afterSlowSteps;
        const char* afterFirstFastStep;
    };
    const auto setPoint2 = [](float degrees) {
        return [degrees](TCal3300& c) {
            c.MaxSP2 = 400;
            c.setSetPoint(450.0f);
            c.setPoint2 = degrees;
        };
    };
    const auto setPoint1 = [](float degrees) {
        return [degrees](TCal3300& c) {
            c.MinSP1 = 0;
            c.setSetPoint(degrees);
        };
    };
    const auto rampRate = [](std::uint16_t rate) {
        return [rate](TCal3300& c) { c.setRampRate(rate); };
    };
    const Case cases[] = {
        {SP2, setPoint2(40.0f), true, " 44.8", " 45.3"},
        {SP2, setPoint2(50.0f), true, " 54.8", " 55.9"},
        {SP2, setPoint2(250.0f), true, "254.8", "256.9"},
        {SP1, setPoint1(350.0f), false, "345.2", "343.1"},
        {SP1, setPoint1(200.0f), false, "195.2", "194.1"},
        {SP1, setPoint1(50.0f), false, " 45.2", " 44.7"},
        {SP1, setPoint1(470.0f), true, "474.8", "476.9"},  // past MaxSP1 for one step
        {SPRR, rampRate(0), true, "  48", "  49"},
        {SPRR, rampRate(100), true, " 148", " 153"},
        {SPRR, rampRate(1000), true, "1048", "1058"},
        {SPRR, rampRate(9940), true, "9988", "9995"},  // 9998 is capped
        {SPRR, rampRate(1100), false, "1052", "1042"},
        {SPRR, rampRate(500), false, " 452", " 447"},
        {SPRR, rampRate(90), false, "  42", "  41"},
        // At the bands' edges the value's own band decides.
        {SPRR, rampRate(52), true, " 100", " 105"},
        {SPRR, rampRate(952), true, "1000", "1010"},
        {SPRR, rampRate(148), false, " 100", "  95"},
        {SPRR, rampRate(1048), false, "1000", " 990"},
    };
    for (const Case& c : cases) {
        c.setUp(*cal);
        openOn(c.item);
        SpeedButton& held = c.up ? up() : down();
        press(held);
        runtime.waitFor(kSlowRepeats);
        EXPECT_EQ(displayText(), c.afterSlowSteps) << c.afterFirstFastStep;
        runtime.waitFor(kFastRepeat);
        EXPECT_EQ(displayText(), c.afterFirstFastStep) << c.afterSlowSteps;
        release(held);
        cal->CloseComPort();
    }
}

// A held key runs a setting from one end to the other and stops there.
TEST_F(FrontPanel, AHeldKeyStopsAtTheLimit) {
    openOn(SPRR);
    hold(up(), 40s);
    EXPECT_EQ(displayText(), "9995");
    const std::size_t shown = texts.size();
    hold(up(), 5s);
    EXPECT_EQ(texts.size(), shown) << "nothing changes at the limit";
    hold(down(), 40s);
    EXPECT_EQ(displayText(), "   0");
}

// Only a press of the left button starts a hold; only a caption lets UP and DOWN act.
TEST_F(FrontPanel, KeysActOnlyOnAnOpenMenuAndTheLeftButton) {
    click(up());
    runtime.waitFor(15s);
    EXPECT_TRUE(texts.empty()) << "no caption: UP does nothing";

    openOn(SPRR);
    press(up(), Qt::RightButton);
    runtime.waitFor(3s);
    release(up(), Qt::RightButton);
    EXPECT_EQ(cal->RampRate(), 0);
}

// The list of ports holds 1, 10 and 2 in text order: UP walks it from no port, DOWN goes to the
// entry before where the port stands or would stand.
TEST_F(FrontPanel, ComWalksThePortListInTextOrder) {
    hub.addUnopenable(1, "Another instrument");
    hub.addUnopenable(10, "A modem");
    ProbedCal3300 panel(
        runtime, [this] { return std::make_unique<SimSerialPort>(runtime, hub, dialogs); }, hub);
    ASSERT_EQ(panel.ComList, (Texts{"1", "10", "2"}));
    const auto displayed = [&panel] { return panel.findChild<LedDisplay*>("FDisplay")->text(); };

    openOn(panel, COM);
    Texts shown;
    for (int i = 0; i < 4; ++i) {
        click(key(panel, "btnUp"));
        shown.push_back(displayed());
    }
    EXPECT_EQ(shown, (Texts{"   1", "  10", "   2", "   2"}));
    EXPECT_EQ(panel.ComNumber(), 2);

    const struct {
        std::uint16_t from;
        bool up;
        std::uint16_t to;
    } steps[] = {
        {3, false, 2},   // 3 would stand after 2
        {2, false, 10},  // found: the entry before
        {1, false, 1},   // first: stays
        {5, false, 2},   // would stand after 2
        {0, false, 0},   // before every entry
        {3, true, 3},    // not listed: UP leaves it
    };
    for (const auto& step : steps) {
        panel.setComNumber(step.from);
        click(key(panel, step.up ? "btnUp" : "btnDown"));
        EXPECT_EQ(panel.ComNumber(), step.to) << step.from;
    }
}

}  // namespace
}  // namespace kyrno::testing
