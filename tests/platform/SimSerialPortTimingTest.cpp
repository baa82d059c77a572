/*
 * Checks, in virtual time, when bytes cross a simulated serial line. A port writes commands, a
 * detector answers them, and two records are compared with baud arithmetic: the hub's log of what
 * reached the device and the port's data events. The timing tests set the line up, open the port,
 * write, and then let one virtual second pass, in which all the traffic happens. The others cover
 * a silent detector, a port closed early, a device destroyed in mid-transfer and the limit on the
 * hub's log.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "DetectorLine.h"

namespace kyrno {
namespace {

using namespace std::chrono_literals;
using Microseconds = std::chrono::duration<double, std::micro>;

// Virtual times are whole nanoseconds; a character's wire time is rounded down to one.
constexpr Microseconds kTolerance{0.01};

struct Arrival {
    Duration at;
    int count;
};

// The detector's line: every data event read empty at once, with its virtual time and count.
class SimSerialPortTiming : public DetectorLine {
protected:
    // Reading exactly the announced bytes means the next event counts new bytes only, so the
    // counts can be summed to tell how much of a reply has come.
    SimSerialPortTiming() {
        port.onDataAvailable([this](int count) {
            arrivals.push_back({runtime.elapsed(), count});
            for (int i = 0; i < count; ++i) port.readByte();
        });
    }

    std::vector<Arrival> arrivals;
};

// Compares as fractional microseconds, because an expected time such as 3437.5 us is not a whole
// number; the tolerance allows 10 ns either way.
void expectNear(Duration actual, Microseconds expected, const std::string& what) {
    EXPECT_NEAR(Microseconds(actual).count(), expected.count(), kTolerance.count()) << what;
}

struct TimingCase {
    std::string name;
    LineSettings line;
    std::size_t pieceSize;
    Duration answerDelay;
    std::vector<int> pieces;
    // When the last bit of "?A\r" reaches the detector, and of the 9-byte reply the host.
    Microseconds commandArrives;
    // Command arrival plus answer delay plus nine characters: 12500 + 20000 + 37500 = 70000 us for
    // "Whole".
    Microseconds replyEnds;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TimingCase; a failure then prints the case's name.
void PrintTo(const TimingCase& c, std::ostream* out) {
    *out << c.name;
}

class SimSerialPortReplyTiming : public SimSerialPortTiming,
                                 public ::testing::WithParamInterface<TimingCase> {};

TEST_P(SimSerialPortReplyTiming, ReplyArrivesInPiecesAtWireTimeAfterTheAnswerDelay) {
    const TimingCase& c = GetParam();
    port.setLineSettings(c.line);
    port.setPieceSize(c.pieceSize);
    detector.setAnswerDelay(c.answerDelay);
    port.open();

    port.write("?A\r");
    runtime.waitFor(1s);

    const auto writes = hub.writesTo(kDetectorPort);
    ASSERT_EQ(writes.size(), 1u);
    expectNear(writes[0].time.time_since_epoch(), c.commandArrives, "command reaches detector");

    // The loop indexes c.pieces by arrival and back() needs an element, so a wrong number of
    // events must stop the test here.
    ASSERT_EQ(arrivals.size(), c.pieces.size());
    const double characterUs = 1e6 * c.line.bitsPerCharacter() / c.line.baud;
    int received = 0;
    for (std::size_t i = 0; i < arrivals.size(); ++i) {
        received += arrivals[i].count;
        EXPECT_EQ(arrivals[i].count, c.pieces[i]) << "piece " << i;
        // A piece is due when its last character is over, so the time grows with the running
        // total. For "FourByFour" the pieces end at about 49166.67, 65833.33 and 70000 us.
        const Microseconds end =
            c.commandArrives + Microseconds(c.answerDelay) + Microseconds(characterUs * received);
        expectNear(arrivals[i].at, end, "piece " + std::to_string(i));
    }
    // The figure written in the case is a second check, independent of the formula in the loop.
    expectNear(arrivals.back().at, c.replyEnds, "reply complete");
}

const LineSettings kDetectorLine = DetectorSim::lineSettings();  // 2400 baud, 7N2: 10 bits
// Start, 8 data, parity and stop bits make 11. Three characters take 33 / 9600 s = 3437.5 us, and
// with the nine of the reply 13750 us.
const LineSettings kEvenParity{9600, 8, Parity::Even, 1};        // 11 bits

// Each case's name becomes part of a test name, so names must be unique and hold only letters and
// digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, SimSerialPortReplyTiming,
    ::testing::Values(
        // 3 characters take 12.5 ms, 9 take 37.5 ms at 2400 baud.
        TimingCase{"FourByFour", kDetectorLine, 4, 20ms, {4, 4, 1}, 12500us, 70000us},
        TimingCase{"Whole", kDetectorLine, 9, 20ms, {9}, 12500us, 70000us},
        TimingCase{
            "ByteByByte", kDetectorLine, 1, 0ms, {1, 1, 1, 1, 1, 1, 1, 1, 1}, 12500us, 50000us},
        TimingCase{"SlowAnswer", kDetectorLine, 4, 100ms, {4, 4, 1}, 12500us, 150000us},
        TimingCase{"EvenParityAt9600", kEvenParity, 9, 0ms, {9}, 3437.5us, 13750us}),
    [](const auto& info) { return info.param.name; });

TEST_F(SimSerialPortTiming, WritesInARowQueueOnTheWireAndSoDoTheirReplies) {
    // A whole 9-byte reply fits one event, so two arrivals mean two replies.
    port.setPieceSize(9);
    port.open();
    port.write("?A\r");
    port.write("$F\r");
    runtime.waitFor(1s);

    const auto writes = hub.writesTo(kDetectorPort);
    ASSERT_EQ(writes.size(), 2u);
    expectNear(writes[0].time.time_since_epoch(), 12500us, "first command");
    // Its three characters start only after the first command's: 12.5 + 12.5 ms.
    expectNear(writes[1].time.time_since_epoch(), 25000us, "second command");

    // The second reply is ready at 45 ms but waits for the first to leave the line at 70 ms.
    ASSERT_EQ(arrivals.size(), 2u);
    expectNear(arrivals[0].at, 70000us, "first reply");
    // 70 ms plus 37.5 ms for nine more characters.
    expectNear(arrivals[1].at, 107500us, "second reply");
}

TEST_F(SimSerialPortTiming, SilentDetectorTakesCommandsAndAnswersNone) {
    detector.setSilent(true);
    port.open();
    port.write("?A\r");
    runtime.waitFor(1s);
    EXPECT_EQ(detector.commands(), std::vector<std::string>{"?A"});
    EXPECT_TRUE(arrivals.empty());
}

TEST_F(SimSerialPortTiming, BytesWrittenBeforeTheWriterClosesStillArrive) {
    port.open();
    port.write("!Z00\r");
    // No wait stands between write and close, so the bytes are still on the wire when the port
    // closes.
    port.close();
    runtime.waitFor(1s);
    EXPECT_EQ(detector.commands(), std::vector<std::string>{"!Z00"});
}

TEST(SimSerialPortLifetime, ADeviceDestroyedWhileBytesAreOnTheWireIsNotReached) {
    SimRuntime runtime;
    SimPortHub hub;
    RecordingDialogs dialogs{runtime};
    SimSerialPort port{runtime, hub, dialogs};
    {
        // The inner scope ends the detector's life before waitFor gives the bytes time to arrive,
        // while hub and port live on.
        DetectorSim detector;
        hub.connect(1, detector);
        port.setPortNumber(1);
        port.open();
        port.write("?A\r");
    }
    runtime.waitFor(1s);
    EXPECT_TRUE(hub.writesTo(1).empty());
    EXPECT_EQ(port.bytesAvailable(), 0);
    // The port lost its device: closed, and a write says so instead of reaching for it.
    EXPECT_FALSE(port.isOpen());
    EXPECT_TRUE(port.isLost());
    try {
        port.write("?A\r");
        FAIL() << "a write reached a destroyed device";
    } catch (const SerialPortError& error) {
        EXPECT_EQ(error.kind(), SerialPortError::Kind::WriteFailed);
        EXPECT_STREQ(error.what(), "The serial device SIM1 is no longer available");
    }
}

TEST(SimPortHubLog, KeepsOnlyTheLatestEntries) {
    SimPortHub hub;
    const std::size_t extra = 10;
    for (std::size_t i = 0; i < SimPortHub::kMaxLogEntries + extra; ++i) {
        hub.record({}, {}, 1, SimPortHub::Direction::ToDevice, std::to_string(i));
    }
    const std::vector<SimPortHub::WireEvent> writes = hub.writesTo(1);
    ASSERT_EQ(writes.size(), SimPortHub::kMaxLogEntries);
    // Entries are numbered from 0, so dropping the ten oldest, 0 to 9, leaves "10" in front.
    EXPECT_EQ(writes.front().bytes, std::to_string(extra));
}

}  // namespace
}  // namespace kyrno
