/*
 * Sends command lines straight to the simulated detector, with no port or clock, and checks the
 * frames it returns. The detector answers through the link it is attached to, here a Listener that
 * gathers the bytes and counts modem line changes. A reply is the signal count in four hex digits,
 * a comma, a letter with two hex digits and a carriage return.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DetectorSim.h"

namespace kyrno {
namespace {

// Collects what the detector sends back, as the host end of its line.
class Listener : public SimDeviceLink {
public:
    void fromDevice(std::string_view bytes) override { received += bytes; }
    void deviceLinesChanged() override { ++lineChanges; }

    std::string received;
    int lineChanges = 0;
};

class DetectorAnswers : public ::testing::Test {
protected:
    DetectorAnswers() {
        // The signal count set below is why the expected replies start with 0123.
        detector.attach(&listener);
        detector.setSignalCount(0x0123);
    }
    // The listener is declared after the detector and so is destroyed first; detaching here keeps
    // the detector from holding a pointer to a dead listener.
    ~DetectorAnswers() override { detector.attach(nullptr); }

    // The reply arrives during receive(), so there is nothing to wait for. The line must include
    // its carriage return.
    std::string answer(const std::string& line) {
        listener.received.clear();
        detector.receive(line);
        return listener.received;
    }

    DetectorSim detector;
    Listener listener;
};

// The commands run in order on one detector: $F reports the 40 that *F40 set just before it.
TEST_F(DetectorAnswers, EveryCommandOfThePanelGetsItsFrame) {
    const std::pair<const char*, const char*> cases[] = {
        {"!Z00\r", "0123,Z00\r"}, {"!BF0\r", "0123,BF0\r"}, {"*F40\r", "0123,F40\r"},
        {"$F\r", "0123,F40\r"},   {"?A\r", "0123,A0D\r"},   {"!H28\r", "0123,H00\r"},
        {"!H30\r", "0123,H00\r"}, {"!H0L\r", "0123,H00\r"}, {"!HE9\r", "0123,H00\r"},
        {"!H1H\r", "0123,H00\r"}, {"!H2L\r", "0123,H00\r"}, {"!H00\r", "0123,H00\r"},
    };
    for (const auto& [command, reply] : cases) EXPECT_EQ(answer(command), reply) << command;
    EXPECT_EQ(detector.gainMode(), 0xF0);
    // The two digits of *F40 are hexadecimal, and 0x40 is 64.
    EXPECT_EQ(detector.filter(), 64);
}

// Argon off and trap in together clear bits 0x04 and 0x01, taking 0D to 08; undoing both brings 0D
// back. Air stays on throughout.
TEST_F(DetectorAnswers, StatusBitsFollowGasesAndTrap) {
    detector.setArgon(false);
    detector.setAir(true);
    detector.setTrapInserted(true);
    EXPECT_EQ(answer("?A\r"), "0123,A08\r");
    detector.setArgon(true);
    detector.setTrapInserted(false);
    EXPECT_EQ(answer("?A\r"), "0123,A0D\r");
}

TEST_F(DetectorAnswers, UnknownOrBrokenLinesGetNoAnswerAndSilenceAnswersNothing) {
    for (const char* line : {"\r", "X\r", "!Q12\r", "*F\r", "!BZZ\r"}) {
        EXPECT_TRUE(answer(line).empty()) << line;
    }
    // 0x99 is refused, but the command is still answered, with the filter in force, here the
    // starting value 0x20.
    EXPECT_EQ(answer("*F99\r"), "0123,F20\r") << "an out-of-range filter keeps the old one";
    detector.setSilent(true);
    EXPECT_TRUE(answer("?A\r").empty());
}

TEST_F(DetectorAnswers, ALineSplitOverManyPiecesIsOneCommand) {
    detector.receive("?");
    detector.receive("A");
    EXPECT_TRUE(listener.received.empty());
    detector.receive("\r");
    EXPECT_EQ(listener.received, "0123,A0D\r");
}

TEST_F(DetectorAnswers, ModemLineChangesAreReportedOnlyWhenTheyChange) {
    detector.setDsr(true);
    detector.setDsr(false);
    detector.setDcd(true);
    // Three calls give two reports, so the one that sets a line to the state it already has stays
    // quiet.
    EXPECT_EQ(listener.lineChanges, 2);
    EXPECT_FALSE(detector.lines().dsr);
    EXPECT_TRUE(detector.lines().dcd);
}

}  // namespace
}  // namespace kyrno
