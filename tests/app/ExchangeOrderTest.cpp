// What a fault-free set-up, trap run, tune and change of settings send, in order, on both lines,
// to a quick controller and to ones that answer late: every Modbus write the controller hears and
// the reads that are not the poll's, beside every
// "!H" command the detector gets. The lists below are the protocol's, written out by hand with
// its register numbers and values; the code's own constants are not used to make them.
#include <gtest/gtest.h>

#include <QAction>
#include <algorithm>
#include <string>
#include <vector>

#include "Cal3300.h"
#include "PanelHarness.h"
#include "StatusLight.h"

namespace kyrno::testing {
namespace {

using Exchange = std::vector<std::string>;

// Distinct PID sets, so that a set written in the other's place shows; the ramp on.
const char* const kConfig =
    "[Kyrno]\r\nComPort=1\r\nUseCal3300=1\r\n[CAL3300]\r\nComPort=2\r\nSP1=450.0\r\nSP2=40.0\r\n"
    "Time=5\r\nSPRR=100\r\nSPRN=1\r\nSp1_Band=251\r\nSp1_Intt=4\r\nSp1_Dert=2\r\nSp1_Cyct=21\r\n"
    "Sp2_Band=141\r\nSp2_Intt=10\r\nSp2_Dert=5\r\nSp2_Cyct=22\r\n";

// The keypad lock and unlock handshakes around each locked write; after the unlock the set point
// is read back (the temperature read that follows is left out with the poll's).
const Exchange kLock = {"w768=5", "w5376=0"};
const Exchange kUnlock = {"w768=6", "w5632=0", "r127"};
const Exchange kSp1PidSet = {"w133=251", "w395=4", "w396=2", "w397=21"};
const Exchange kSp2PidSet = {"w133=141", "w395=10", "w396=5", "w397=22"};

Exchange joined(std::initializer_list<Exchange> parts) {
    Exchange all;
    for (const Exchange& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Set point 2 in tenths, with the SP2 PID set and the ramp off first.
const Exchange kStandby = joined({kLock, kSp2PidSet, {"w980=0", "w127=400"}, kUnlock});

// A quick controller, and ones answering late within the 990 ms poll period: each gets the same.
class ExchangeOrder : public ::testing::TestWithParam<std::chrono::milliseconds> {
protected:
    void SetUp() override {
        panel.writeConfig(kConfig);
        panel.controller.setAnswerDelay(GetParam());
        panel.dialogs.setCloseAfter(milliseconds(300));
        panel.controller.setHeatingRate(40);
        // Slow enough that one reading of the cool-down falls within ten degrees above SP2.
        panel.controller.setCoolingRate(4);
        panel.controller.setTuneDuration(seconds(20));
        panel.controller.setRequestObserver([this](const Cal3300Sim::Request& request) {
            heard.push_back({panel.seconds(), requestText(request)});
        });
        panel.start();
        panel.form->showMinimized();
        panel.run(seconds(5));
    }

    static std::string requestText(const Cal3300Sim::Request& request) {
        switch (request.function) {
            case 3:
                return "r" + std::to_string(request.number);
            case 5:
                return "c" + std::to_string(request.number) + (request.data ? "=on" : "=off");
            case 6:
                return "w" + std::to_string(request.number) + "=" + std::to_string(request.data);
            default:
                return "f" + std::to_string(request.function);
        }
    }

    TMivraForm& form() { return *panel.form; }

    void runUntil(const std::function<bool()>& done, Duration limit) {
        const TimePoint end = panel.runtime.now() + limit;
        while (!done() && panel.runtime.now() < end) panel.run(milliseconds(100));
    }

    // Both lines from the given time on, in the order they went out: the controller's requests
    // but for the temperature reads (the poll's, and the one after each read-back), a tune's
    // status reads counted once, and the detector's "!H" commands.
    Exchange since(double from) const {
        std::vector<std::pair<double, std::string>> merged;
        for (const auto& [at, text] : heard) {
            if (at < from || text == "r28") continue;
            if (text == "r393" && !merged.empty() && merged.back().second == "r393") continue;
            merged.emplace_back(at, text);
        }
        for (const PanelHarness::SeenCommand& command : panel.commandsAt(1, from)) {
            if (command.text.rfind("!H", 0) == 0) merged.emplace_back(command.at, command.text);
        }
        std::stable_sort(merged.begin(), merged.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        Exchange texts;
        for (const auto& entry : merged) texts.push_back(entry.second);
        return texts;
    }

    // Opens the link and waits for the controller to be ready at set point 2.
    void setUp() {
        form().OpenCOM1->trigger();
        ASSERT_TRUE(form().ready()) << "the controller never came ready";
        panel.run(seconds(5));
    }

    PanelHarness panel;
    std::vector<std::pair<double, std::string>> heard;
};

// "Open Comms": set point 2 with its PID set and the ramp off under one lock, then the detector
// told the trap is cool at standby (SP2 40).
TEST_P(ExchangeOrder, OpenCommsSetsUpAtSetPointTwo) {
    const double from = panel.seconds();
    setUp();
    EXPECT_EQ(since(from), joined({kStandby, {"!H30"}}));
}

// A trap run: set point 1 with its PID set and the ramp on, the detector told the run started;
// at the soak's end the detector told first, then set point 2 with its set and the ramp off; the
// cool-down's last ten degrees and its end told to the detector.
TEST_P(ExchangeOrder, ATrapRunSendsItsTwoLockedBlocksAndItsDetectorCommands) {
    setUp();
    const double from = panel.seconds();
    panel.detector.setTrapInserted(true);
    runUntil([&] { return form().pdsLighttHeat->lit(); }, seconds(60));
    ASSERT_TRUE(form().pdsLighttHeat->lit()) << "no run started";
    runUntil([&] { return !form().pdsLighttHeat->lit(); }, seconds(180));
    panel.run(seconds(2));
    EXPECT_EQ(since(from), joined({kLock,
                                   kSp1PidSet,
                                   {"w980=1", "w127=4500"},
                                   kUnlock,
                                   {"!HE9", "!H0L"},
                                   {"!H0C"},
                                   kStandby,
                                   {"!H2L", "!H30"}}));
}

// A tune at SP1: the detector told first; the target written with the tune's band and cycle
// time; the tune command once the trap is there; the tune's status read until it ends, its four
// values read back; then, after the detector is told, the tune stopped and set point 2 written
// with the SP2 PID set; the cool-down as after a run.
TEST_P(ExchangeOrder, ATuneAtSetPointOneSendsItsBlocksInOrder) {
    setUp();
    const double from = panel.seconds();
    form().SP11->trigger();
    ASSERT_TRUE(form().tuning());
    runUntil([&] { return !form().tuning(); }, seconds(300));
    ASSERT_FALSE(form().tuning()) << "the tune never ended";
    EXPECT_EQ(since(from), joined({{"!HE8"},
                                   kLock,
                                   {"w133=1", "w397=20", "w127=4500"},
                                   kUnlock,
                                   kLock,
                                   {"w393=3"},
                                   kUnlock,
                                   {"r393", "r133", "r395", "r396", "r397", "!H0C"},
                                   kLock,
                                   {"w393=0"},
                                   kSp2PidSet,
                                   {"w127=400"},
                                   kUnlock,
                                   {"!H2L", "!H30"}}));
}

// "Reset Parameters": the three configuration blocks under one lock (the highest set point 475.0
// in tenths), then the park lock read and released with its low byte ORed with 2.
TEST_P(ExchangeOrder, ResetParametersWritesTheConfigurationBlocksThenReleasesThePark) {
    setUp();
    const std::uint16_t park = panel.controller.registerValue(293).value_or(0);
    const std::string released = "w293=" + std::to_string((park & 0xFF) | 2);
    const double from = panel.seconds();
    form().ResetParameters1->trigger();
    panel.run(seconds(5));
    EXPECT_EQ(since(from), joined({kLock,
                                   {"w408=4", "w409=1", "w413=2", "w148=4750", "w150=0"},
                                   {"w135=1", "w397=1", "w398=0"},
                                   {"w415=0", "w416=0", "c42=on"},
                                   kUnlock,
                                   {"r293"},
                                   kLock,
                                   {released},
                                   kUnlock}));
}

INSTANTIATE_TEST_SUITE_P(AnswerDelays, ExchangeOrder,
                         ::testing::Values(milliseconds(10), milliseconds(600), milliseconds(950)),
                         [](const auto& info) {
                             return std::to_string(info.param.count()) + "ms";
                         });

}  // namespace
}  // namespace kyrno::testing
