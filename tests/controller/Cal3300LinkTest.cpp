#include <algorithm>
#include <ostream>
#include <stdexcept>

#include "ControllerBench.h"
#include "HexBytes.h"
#include "ModbusRtu.h"
#include "SimDevice.h"

namespace kyrno::testing {
namespace {

using namespace std::chrono_literals;

using Cal3300Link = ControllerBench;

TEST_F(Cal3300Link, OpeningNeedsAPortNumberAndAPortNoOneElseHolds) {
    cal->setComNumber(0);
    try {
        cal->OpenComPort();
        ADD_FAILURE() << "opened without a port number";
    } catch (const std::exception& error) {
        EXPECT_STREQ(error.what(), "Please select a valid Com port");
    }
    cal->CloseComPort();

    hub.addUnopenable(3, "held elsewhere");
    cal->setComNumber(3);
    try {
        cal->OpenComPort();
        ADD_FAILURE() << "opened a port another program holds";
    } catch (const std::exception& error) {
        EXPECT_STREQ(error.what(), "Com port in use");
    }
    runtime.waitFor(5s);
    EXPECT_TRUE(events.empty()) << "a port that never opened must not poll";
}

TEST_F(Cal3300Link, ReadsTheTemperatureAndRepeatsTheLastReadEveryPollPeriod) {
    controller.setTemperature(38.4);
    openAndRead();
    EXPECT_EQ(modbus::DisplayAsHex(hub.writesTo(kPort).front().bytes), "01 03 00 1C 00 01 45 CC ");
    EXPECT_EQ(displayText(), " 38.4");

    controller.setRegister(127, 4500);
    cal->ReadSetPoint();
    runtime.waitFor(100ms);
    EXPECT_EQ(displayText(), "450.0");
    const Duration readAt = runtime.elapsed();
    runtime.waitFor(5s);

    const std::vector<Frame> polls = framesSince(readAt);
    ASSERT_GE(polls.size(), 4u);
    for (const Frame& poll : polls) EXPECT_EQ(poll.text, "R127");
    EXPECT_EQ(polls[1].at - polls[0].at, ticks(18));
    EXPECT_TRUE(events.empty());
}

TEST_F(Cal3300Link, ReportsErrCOnceWhenTheControllerFallsSilentAndStopsPolling) {
    openAndRead();
    runtime.waitFor(3s);
    controller.setSilent(true);
    const Duration silentFrom = runtime.elapsed();
    runtime.waitFor(30s);

    EXPECT_EQ(eventNames(), std::vector<std::string>{"ErrorC"});
    EXPECT_EQ(cal->Caption(), "ErrC");
    EXPECT_EQ(displayText(), "ErrC");
    // The poll that went unanswered is the last frame sent.
    EXPECT_EQ(framesSince(silentFrom).size(), 1u);
}

// A fault of the line, as the simulated controller puts it on.
struct LineFault {
    const char* name;
    std::function<void(Cal3300Sim&)> apply;
};

void PrintTo(const LineFault& fault, std::ostream* out) {
    *out << fault.name;
}

class Cal3300BadReplies : public ControllerBench,
                          public ::testing::WithParamInterface<LineFault> {};

// Each whole reply that fails counts; the 17th in a row shows "ERR2" and starts the count anew,
// while the poll goes on.
TEST_P(Cal3300BadReplies, SeventeenInARowRaiseErr2AndThePollGoesOn) {
    openAndRead();
    GetParam().apply(controller);
    const Duration from = runtime.elapsed();
    for (int poll = 0; poll < 40; ++poll) runtime.waitFor(ticks(18));

    const Seen* err2 = firstEvent("Error2");
    ASSERT_NE(err2, nullptr);
    EXPECT_GE(err2->at - from, ticks(18) * 16);
    EXPECT_LT(err2->at - from, ticks(18) * 18);
    EXPECT_EQ(count("Error2"), 2) << "counted anew after each ERR2";
    EXPECT_EQ(count("ErrorC"), 0);
    const std::vector<std::string> shown = textsSince(from);
    EXPECT_NE(std::find(shown.begin(), shown.end(), "ERR2"), shown.end());
}

INSTANTIATE_TEST_SUITE_P(
    Faults, Cal3300BadReplies,
    ::testing::Values(
        LineFault{"spoiled CRC", [](Cal3300Sim& c) { c.setCorruptCrc(true); }},
        LineFault{"another slave's address", [](Cal3300Sim& c) { c.setWrongAddress(true); }},
        LineFault{"exception replies", [](Cal3300Sim& c) { c.setExceptionReplies(true); }}));

// A line that carries only bytes that cannot start a reply (a wrong baud rate, say) is not a
// working link: each such receipt counts, so it ends in "ERR2" and not in silence.
TEST_F(Cal3300Link, NoiseInsteadOfRepliesRaisesErr2) {
    openAndRead();
    controller.setSilent(true);
    for (int poll = 0; poll < 20; ++poll) {
        controller.sendRaw(hexBytes("FF 00 FE"));
        runtime.waitFor(ticks(18));
    }
    EXPECT_EQ(eventNames(), std::vector<std::string>{"Error2"});
}

// A controller at the wrong baud rate or parity: each request reaches it as garbage, and it
// answers each with as many bytes of garbage, which now and then look like the start of a reply.
class WrongBaudController : public SimDevice {
public:
    void receive(std::string_view bytes) override {
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            if (++heard_ % modbus::kRequestSize != 0) continue;
            std::string junk;
            for (std::size_t j = 0; j < modbus::kReadReplySize; ++j) {
                state_ = state_ * 1103515245u + 12345u;
                junk.push_back(static_cast<char>(state_ >> 24));
            }
            transmit(junk);
        }
    }
    ModemLines lines() const override {
        ModemLines lines;
        lines.dsr = true;
        lines.cts = true;
        return lines;
    }

private:
    std::size_t heard_ = 0;
    std::uint32_t state_ = 12345;
};

// Each request that only garbage answered counts once, when the next goes out, so "ERR2" shows
// at the pace of the poll and not hundreds of polls later.
TEST_F(Cal3300Link, ALineAtTheWrongBaudRateShowsErr2WithinSeventeenPolls) {
    WrongBaudController garbled;
    hub.connect(kPort, garbled, "CAL 3300 at the wrong baud rate");
    const Duration from = runtime.elapsed();
    cal->OpenComPort();
    cal->ReadTemperature();
    runtime.waitFor(ticks(18) * 20);

    const Seen* err2 = firstEvent("Error2");
    ASSERT_NE(err2, nullptr) << "no ERR2 after 20 polls of garbage";
    EXPECT_LT(err2->at - from, ticks(18) * 19);
    EXPECT_EQ(count("ErrorC"), 0) << "garbage is not silence";
    cal->CloseComPort();
}

class Cal3300ScatteredReplies : public ControllerBench,
                                public ::testing::WithParamInterface<LineFault> {};

// A reply in pieces, or behind bytes that cannot start one, is taken whole: a locked write
// goes through as on a clean line.
TEST_P(Cal3300ScatteredReplies, AreTakenWhole) {
    GetParam().apply(controller);
    openAndRead();
    const Duration from = runtime.elapsed();
    cal->WriteSetPoint(4000);
    runtime.waitFor(3s);
    EXPECT_DOUBLE_EQ(controller.setPoint(), 400.0);
    EXPECT_EQ(cal->relpyErrCounter, 0);
    EXPECT_EQ(gaugeStepsSince(from), (std::vector<int>{10, 35, 65, 75, 95, 100, 0}));
    EXPECT_TRUE(events.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Pieces, Cal3300ScatteredReplies,
    ::testing::Values(
        LineFault{"echo split 7 + 1", [](Cal3300Sim& c) { c.setSplitReplies(7, 30ms); }},
        LineFault{"split 3 + the rest", [](Cal3300Sim& c) { c.setSplitReplies(3, 50ms); }},
        LineFault{"noise ahead", [](Cal3300Sim& c) { c.setNoise(hexBytes("00 FF 13 86")); }}));

TEST_F(Cal3300Link, UpdateEventGetsTheBytesAsTheyArriveBeforeAnyCheck) {
    std::vector<std::string> updates;
    cal->setOnUpdate([&](TCal3300&, const std::string& message) { updates.push_back(message); });
    controller.setTemperature(40.0);
    controller.setSplitReplies(3, 50ms);
    openAndRead();
    ASSERT_EQ(updates.size(), 2u);
    EXPECT_EQ(cal->DisplayAsHex(updates[0]), "01 03 02 ");
    EXPECT_EQ(cal->DisplayAsHex(updates[1]), "01 03 02 01 90 B9 B8 ");
}

TEST_F(Cal3300Link, FindsPortsOneToFiftyAndListsThemAsText) {
    Cal3300Sim other{runtime};
    hub.connect(1, other);
    hub.connect(10, other);
    hub.addUnopenable(50, "held elsewhere");
    hub.connect(51, other);
    ProbedCal3300 fresh(
        runtime, [this] { return std::make_unique<SimSerialPort>(runtime, hub, dialogs); }, hub);
    EXPECT_EQ(fresh.ComList, (std::vector<std::string>{"1", "10", "2", "50"}));
}

// The link makes its four triggers when it opens the port and removes them when it closes it:
// a port opened and closed without end keeps its trigger handles bounded.
TEST_F(Cal3300Link, OpeningAndClosingForeverKeepsPolling) {
    for (int round = 0; round < 100; ++round) {
        cal->OpenComPort();
        cal->ReadTemperature();
        runtime.waitFor(100ms);
        cal->CloseComPort();
    }
    openAndRead();
    const Duration from = runtime.elapsed();
    runtime.waitFor(5s);
    EXPECT_EQ(framesSince(from).size(), 5u);
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(errorReports.empty());
}

TEST_F(Cal3300Link, ClosingStopsEveryTimerOfTheRun) {
    initialiseToReady();
    cal->StartSequence();
    cal->CloseComPort();
    const Duration closedAt = runtime.elapsed();
    runtime.waitFor(ticks(64800) + 1s);
    EXPECT_EQ(frameTextsSince(closedAt), std::vector<std::string>{"R28"}) << "the last read only";
    EXPECT_EQ(eventNames(), std::vector<std::string>{"Ready"});
    EXPECT_FALSE(cal->Active);
}

// A device that vanishes costs one error and one ErrorC, not one per poll; once it is back,
// opening the line again reconnects it and the poll goes on.
TEST_F(Cal3300Link, AVanishedControllerIsReportedOnceAndFoundAgainByOpeningTheLine) {
    openAndRead();
    runtime.waitFor(2s);
    hub.unplug(kPort);
    runtime.waitFor(30s);
    EXPECT_EQ(errorReports.size(), 1u);
    EXPECT_EQ(count("ErrorC"), 1u);
    EXPECT_TRUE(cal->LineLost());

    // Back at its port, the controller is not taken up by a request behind the operator's back:
    // the request says the line is lost; opening the line again reconnects it.
    hub.connect(kPort, controller);
    EXPECT_THROW(cal->ReadTemperature(), SerialPortError);
    cal->OpenComPort();
    cal->ReadTemperature();
    const Duration from = runtime.elapsed();
    runtime.waitFor(5s);
    EXPECT_GE(framesSince(from).size(), 5u);
    EXPECT_EQ(errorReports.size(), 1u);
    EXPECT_EQ(count("ErrorC"), 2u) << "the refused request says so too, and nothing after";
    EXPECT_FALSE(cal->LineLost());
}

}  // namespace
}  // namespace kyrno::testing
