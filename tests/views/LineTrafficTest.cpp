/*
 * Feeds LineTraffic the bytes of both serial lines, sent and received, and checks the rows it
 * makes, their meanings and its counters. Helpers build requests with the program's own Modbus
 * code and replies by hand. The fixture's send() and receive() pass them through take() to its
 * model, each a millisecond after the last. A silence or a reply cut short shows only when the
 * next request goes out, so several tests send one more request than they judge.
 */
#include <gtest/gtest.h>

#include <QTimeZone>
#include <string>
#include <vector>

#include "Cal3300Registers.h"
#include "LineTraffic.h"
#include "ModbusRtu.h"

namespace kyrno::testing {
namespace {

using Direction = TrafficDirection;

// Pushes byte by byte, so a zero is kept as data, where a plain C string would end at it.
std::string bytes(std::initializer_list<int> values) {
    std::string text;
    for (const int value : values) text.push_back(static_cast<char>(value));
    return text;
}

// The frame with its CRC, low byte first.
std::string withCrc(const std::string& frame) {
    const std::uint16_t crc = modbus::ModbusCRC(frame);
    return frame + bytes({crc & 0xFF, crc >> 8});
}

// Flips four bits of the last byte, so it is sure to differ while the length stays. In a Modbus
// frame that byte is the CRC's high half: address, function and data stay right and only the check
// fails. The frame must not be empty.
std::string spoiled(std::string frame) {
    frame.back() = static_cast<char>(frame.back() ^ 0x55);
    return frame;
}

std::string request(std::uint16_t registerNumber) {
    return std::string(modbus::wireBytes(modbus::readRegisterRequest(1, registerNumber)));
}

std::string write(std::uint16_t registerNumber, std::uint16_t value) {
    return std::string(modbus::wireBytes(modbus::writeRegisterRequest(1, registerNumber, value)));
}

// A reply to a read of one register from slave 1.
std::string readReply(std::uint16_t value) {
    // Function 3, two data bytes, high byte first: 452 is 0x01C4 and gives 01 03 02 01 C4 and the
    // CRC, seven bytes.
    return withCrc(bytes({1, 3, 2, value >> 8, value & 0xFF}));
}

// The monitor's model on a clock that moves a millisecond a step.
class Traffic : public ::testing::Test {
protected:
    LineTraffic::Update take(TrafficLine line, Direction direction, const std::string& data) {
        // Steps before the call, so no two calls share a millisecond and no request passes for one
        // written back to back with the last.
        clock = clock.addMSecs(1);
        return traffic.take(clock, line, direction, data);
    }
    void send(const std::string& frame) { take(TrafficLine::Controller, Direction::Sent, frame); }
    void receive(const std::string& data) {
        take(TrafficLine::Controller, Direction::Received, data);
    }
    // Each row's meaning, oldest first.
    std::vector<std::string> meanings() const {
        std::vector<std::string> found;
        for (const TrafficEntry& entry : traffic.entries()) found.push_back(entry.meaning);
        return found;
    }
    const TrafficCounters& controller() const { return traffic.counters(TrafficLine::Controller); }
    const TrafficCounters& detector() const { return traffic.counters(TrafficLine::Detector); }

    // A fixed offset from UTC keeps the expected times the same whatever the machine's time zone.
    QDateTime clock{QDate(2031, 3, 4), QTime(9, 0), QTimeZone(3600)};
    LineTraffic traffic;
};

TEST_F(Traffic, RequestsAreDecodedWithTheirRegisterNamesAndCrc) {
    struct Case {
        std::string frame;
        std::string meaning;
        bool bad;
    };
    // Values are shown unsigned, temperatures also as signed tenths: 0xFF9C is 65436, or -100 in
    // two's complement, hence -10.0 degrees. The keypad's 5 is no temperature and gets no degrees.
    const Case cases[] = {
        {request(cal3300::kTemperature), "read register 28 (temperature), CRC good", false},
        {write(cal3300::kSetPoint, 4500),
         "write register 127 (set point) = 4500 (450.0 degrees), CRC good", false},
        {write(cal3300::kSetPoint, 0xFF9C),
         "write register 127 (set point) = 65436 (-10.0 degrees), CRC good", false},
        {write(cal3300::kKeypadCommand, 5), "write register 768 (keypad) = 5, CRC good", false},
        {std::string(modbus::wireBytes(modbus::writeCoilOnRequest(1, 42))), "coil 42 on, CRC good",
         false},
        {std::string(modbus::wireBytes(modbus::buildRequest(1, 3, 400, 4))),
         "read 4 registers from register 400, CRC good", false},
        {spoiled(request(cal3300::kTemperature)), "read register 28 (temperature), CRC bad", true},
        {withCrc(bytes({1, 16, 0, 1, 0, 2})), "function 16, CRC good", false},
    };
    for (const Case& c : cases) {
        traffic.clear();
        send(c.frame);
        ASSERT_EQ(traffic.entries().size(), 1u) << c.meaning;
        EXPECT_EQ(traffic.entries()[0].meaning, c.meaning);
        EXPECT_EQ(traffic.entries()[0].bad, c.bad) << c.meaning;
        EXPECT_EQ(traffic.entries()[0].bytes, c.frame);
        EXPECT_EQ(controller().frames, 1u);
        EXPECT_EQ(controller().badReplies, 0u) << "a request is not a reply";
    }
}

TEST_F(Traffic, RepliesAreFramedWhateverPiecesTheyComeInAndCheckedAgainstTheRequest) {
    struct Case {
        const char* name;
        std::string request;
        std::vector<std::string> pieces;
        std::vector<std::string> meanings;
        std::size_t badReplies;
    };
    // The split case cuts these seven bytes after the function code and again before the CRC, so
    // only the last piece completes the frame. In the exception case 0x83 is function 3 with the
    // top bit set; its CRC is good, yet it counts as a bad reply.
    const std::string reply = readReply(452);
    const Case cases[] = {
        {"whole",
         request(28),
         {reply},
         {"register 28 (temperature) = 452 (45.2 degrees), CRC good"},
         0},
        {"split",
         request(28),
         {reply.substr(0, 2), reply.substr(2, 3), reply.substr(5)},
         {"register 28 (temperature) = 452 (45.2 degrees), CRC good"},
         0},
        {"spoiled", request(28), {spoiled(reply)}, {"CRC bad"}, 1},
        {"echo",
         write(127, 4500),
         {write(127, 4500)},
         {"echo: write register 127 (set point) = 4500 (450.0 degrees), CRC good"},
         0},
        {"exception",
         request(28),
         {withCrc(bytes({1, 0x83, 4}))},
         {"exception 4 to function 3"},
         1},
        {"another slave",
         request(28),
         {withCrc(bytes({2, 3, 2, 1, 0xC4}))},
         {"from slave 2, not 1"},
         1},
        {"noise ahead",
         request(28),
         {bytes({0, 0xFF, 0xFE}) + reply},
         {"noise", "register 28 (temperature) = 452 (45.2 degrees), CRC good"},
         1},
        // A spoiled frame from another address is noise; the real reply behind it is found.
        {"noise that looks like a reply",
         request(28),
         {bytes({2, 3, 2, 0, 0, 0, 0}) + reply},
         {"noise", "register 28 (temperature) = 452 (45.2 degrees), CRC good"},
         1},
        {"cut short", request(28), {reply.substr(0, 4)}, {"incomplete reply"}, 1},
    };
    for (const Case& c : cases) {
        // A new model for each case, so neither bytes left unframed nor a request still open can
        // reach the next one.
        traffic = LineTraffic();
        send(c.request);
        for (const std::string& piece : c.pieces) receive(piece);
        // The next request closes what came back for this one.
        send(request(28));
        std::vector<std::string> replies;
        for (const TrafficEntry& entry : traffic.entries()) {
            if (entry.direction == Direction::Received) replies.push_back(entry.meaning);
        }
        EXPECT_EQ(replies, c.meanings) << c.name;
        EXPECT_EQ(controller().badReplies, c.badReplies) << c.name;
        // Bytes that came back, even as noise or a piece of a reply, keep the request from being a
        // silence.
        EXPECT_EQ(controller().silences, 0u) << c.name;
    }
}

TEST_F(Traffic, ARequestLeftWithoutASingleByteIsASilence) {
    send(request(28));
    receive(readReply(452));
    send(request(28));
    send(request(28));
    send(request(28));
    // The second and third requests each saw no byte before the next one went out; the fourth is
    // still open.
    EXPECT_EQ(controller().silences, 2u);
    // The last request may still be answered: it is not counted yet.
    receive(readReply(452));
    send(request(28));
    EXPECT_EQ(controller().silences, 2u);
    EXPECT_EQ(controller().frames, 7u);
}

// Requests written back to back, in the same millisecond (a run's "!H0L" right behind the
// status query of the command before it), wait for their replies together: answered, neither is
// a silence; left unanswered, each is.
TEST_F(Traffic, RequestsWrittenBackToBackAreJudgedTogether) {
    struct Case {
        const char* name;
        TrafficLine line;
        std::vector<std::string> requests;
        std::vector<std::string> replies;
        std::size_t silences;
    };
    const std::vector<Case> cases = {
        {"detector, both answered",
         TrafficLine::Detector,
         {"?A\r", "!H0L\r"},
         {"0123,A0D\r", "0123,H00\r"},
         0},
        {"detector, answered in one piece",
         TrafficLine::Detector,
         {"?A\r", "!H0L\r"},
         {"0123,A0D\r0123,H00\r"},
         0},
        {"detector, neither answered", TrafficLine::Detector, {"?A\r", "!H0L\r"}, {}, 2},
        {"controller, both answered",
         TrafficLine::Controller,
         {request(28), request(127)},
         {readReply(452), readReply(4500)},
         0},
        {"controller, neither answered",
         TrafficLine::Controller,
         {request(28), request(127)},
         {},
         2},
    };
    for (const Case& c : cases) {
        // Called directly, since the fixture's take() would put a millisecond between the requests
        // and they would no longer be back to back.
        LineTraffic fresh;
        QDateTime at = clock;
        for (const std::string& sent : c.requests) fresh.take(at, c.line, Direction::Sent, sent);
        for (const std::string& reply : c.replies) {
            at = at.addMSecs(40);
            fresh.take(at, c.line, Direction::Received, reply);
        }
        // The request sent half a second on settles those before it. It is still open itself, so
        // two unanswered requests give 2 silences, not 3.
        at = at.addMSecs(500);
        fresh.take(at, c.line, Direction::Sent, c.requests.front());
        EXPECT_EQ(fresh.counters(c.line).silences, c.silences) << c.name;
    }
}

TEST_F(Traffic, AKeypadCommandSentAgainBeforeItsConfirmationWasEchoedIsALockRetry) {
    using namespace cal3300;
    // The good reply to a single register write is the request's own bytes sent back, so one frame
    // serves as both.
    const auto echoed = [this](const std::string& frame) {
        send(frame);
        receive(frame);
    };
    // Locked and unlocked at the first try each: no retry.
    echoed(write(kKeypadCommand, kLockCommand));
    echoed(write(kLockConfirm, 0));
    echoed(write(kSetPoint, 4500));
    echoed(write(kKeypadCommand, kUnlockCommand));
    echoed(write(kUnlockConfirm, 0));
    // Follows a confirmed unlock, so it is no retry. It is left unconfirmed here, and the next
    // step builds on that.
    echoed(write(kKeypadCommand, kLockCommand));
    EXPECT_EQ(controller().lockRetries, 0u);
    // The confirmation goes unanswered: the lock is tried again.
    send(write(kLockConfirm, 0));
    echoed(write(kKeypadCommand, kLockCommand));
    EXPECT_EQ(controller().lockRetries, 1u);
    // The lock command itself goes unanswered, then its echo is spoiled.
    send(write(kKeypadCommand, kLockCommand));
    send(write(kKeypadCommand, kLockCommand));
    receive(spoiled(write(kKeypadCommand, kLockCommand)));
    echoed(write(kKeypadCommand, kLockCommand));
    // Each of the three lock commands above went out while the one before it was unconfirmed, so 1
    // + 3 = 4. The echo of the lock command alone does not confirm the lock; only the echo of
    // kLockConfirm does.
    EXPECT_EQ(controller().lockRetries, 4u);
    // The confirmation's echo comes spoiled: not confirmed either.
    send(write(kLockConfirm, 0));
    receive(spoiled(write(kLockConfirm, 0)));
    echoed(write(kKeypadCommand, kLockCommand));
    EXPECT_EQ(controller().lockRetries, 5u);
    // A confirmed lock asked for again (its write was cut short) is a new lock, not a retry.
    echoed(write(kLockConfirm, 0));
    echoed(write(kKeypadCommand, kLockCommand));
    EXPECT_EQ(controller().lockRetries, 5u);
}

TEST_F(Traffic, DetectorLinesAreFramedByCarriageReturnInEitherDirection) {
    take(TrafficLine::Detector, Direction::Sent, "?A\r");
    take(TrafficLine::Detector, Direction::Received, "012");
    take(TrafficLine::Detector, Direction::Received, "3,A0D\r");
    take(TrafficLine::Detector, Direction::Received, "12,zz\r");
    take(TrafficLine::Detector, Direction::Sent, "!H0C\r");
    take(TrafficLine::Detector, Direction::Received, "0123");
    // Closes the "0123" still waiting for its carriage return: that becomes a "no CR" row ahead of
    // this request's own.
    take(TrafficLine::Detector, Direction::Sent, "?A\r");
    take(TrafficLine::Detector, Direction::Received, std::string(40, 'x'));
    // The count is in hexadecimal tenths: 0123 is 291 and shows as 29.1. After the comma come the
    // echoed letter and two digits of data.
    EXPECT_EQ(meanings(), (std::vector<std::string>{
                              "status query", "count 0123 (29.1), echo A, data 0D", "not a frame",
                              "soak ended", "no CR", "status query", "no CR"}));
    EXPECT_EQ(traffic.entries()[1].bytes, "0123,A0D\r");
    EXPECT_EQ(traffic.entries()[6].bytes, std::string(LineTraffic::kMaxEntryBytes, 'x'))
        << "a line without end is cut at the bound";
    // Only lines ended by a carriage return count as frames: three commands and two replies. The
    // bad replies are the two "no CR" rows and "12,zz", which is a frame as well.
    EXPECT_EQ(detector().frames, 5u);
    EXPECT_EQ(detector().badReplies, 3u);
    EXPECT_EQ(detector().silences, 0u);
    EXPECT_EQ(controller().frames, 0u) << "each line counts its own";
}

TEST_F(Traffic, RowsKeepTheTimeTheirFirstByteCame) {
    // take() steps the clock before it stamps, so the first piece comes at 1 ms and the second at
    // 2 ms; the row must keep the first.
    const QDateTime first = clock.addMSecs(1);
    take(TrafficLine::Detector, Direction::Received, "0123,");
    take(TrafficLine::Detector, Direction::Received, "A0D\r");
    ASSERT_EQ(traffic.entries().size(), 1u);
    EXPECT_EQ(traffic.entries()[0].at(), first);
    // QDateTime's equality compares instants and holds across offsets, so the offset needs a check
    // of its own.
    EXPECT_EQ(traffic.entries()[0].at().offsetFromUtc(), 3600);
    EXPECT_EQ(LineTraffic::entryText(traffic.entries()[0]),
              "2031-03-04 09:00:00.001\tdetector\treceived\t30 31 32 33 2C 41 30 44 0D\t"
              "0123,A0D.\tcount 0123 (29.1), echo A, data 0D");
}

TEST_F(Traffic, PauseStopsAddingRowsButNotCountingAndClearEmptiesBoth) {
    send(request(28));
    traffic.setPaused(true);
    receive(readReply(452));
    send(request(28));
    EXPECT_EQ(traffic.entries().size(), 1u);
    EXPECT_EQ(controller().frames, 3u);
    traffic.setPaused(false);
    receive(readReply(452));
    // Two, not four: the reply and the request that came during the pause were counted, but
    // resuming does not add their rows.
    EXPECT_EQ(traffic.entries().size(), 2u);
    traffic.clear();
    EXPECT_TRUE(traffic.entries().empty());
    EXPECT_EQ(controller().frames, 0u);
}

TEST_F(Traffic, RestartForgetsHalfAFrameAndTheRepliesAwaited) {
    send(request(28));
    receive(readReply(452).substr(0, 3));
    // Three of the reply's seven bytes are held at this point. Kept, they would stand ahead of the
    // whole reply below and count against it.
    traffic.restart();
    receive(readReply(452));
    send(request(28));
    EXPECT_EQ(meanings().back(), "read register 28 (temperature), CRC good");
    // A read reply carries the value but not the register's number, so without its request the
    // meaning can name no register. Rows outlive a restart: index 0 is still the first request,
    // and the dropped bytes made no row.
    EXPECT_EQ(meanings()[1], "register = 452, CRC good") << "the request was forgotten too";
    EXPECT_EQ(controller().badReplies, 0u);
    EXPECT_EQ(controller().silences, 0u);
}

TEST_F(Traffic, RowsAndUnframedBytesStayWithinTheirBounds) {
    // Noise without end: rows of the longest size, nothing held back beyond it.
    send(request(28));
    receive(std::string(1000, '\0'));
    for (const TrafficEntry& entry : traffic.entries()) {
        EXPECT_LE(entry.bytes.size(), LineTraffic::kMaxEntryBytes);
    }
    // The request's row and one for each full kMaxEntryBytes of noise; the remainder of the
    // division is still held unframed.
    EXPECT_EQ(traffic.entries().size(), 1 + 1000 / LineTraffic::kMaxEntryBytes);
    // Rows beyond the bound push the oldest out, and the updates say so.
    const std::size_t noiseRows = traffic.entries().size();
    std::size_t dropped = 0;
    std::size_t added = 0;
    for (int round = 0; round < 6000; ++round) {
        const LineTraffic::Update update =
            take(TrafficLine::Controller, Direction::Sent, request(28));
        const LineTraffic::Update reply =
            take(TrafficLine::Controller, Direction::Received, readReply(452));
        // One call can both add a row and push an old one out, so the two sums are kept apart.
        dropped += update.dropped + reply.dropped;
        added += update.added + reply.added;
    }
    EXPECT_EQ(traffic.entries().size(), LineTraffic::kMaxEntries);
    // The first request shows the noise left over first.
    EXPECT_EQ(added, 12001u);
    // Rows there before, plus rows added, less rows kept, must equal the rows reported dropped;
    // otherwise a reader following the updates alone would lose its place.
    EXPECT_EQ(dropped, noiseRows + added - LineTraffic::kMaxEntries);
    EXPECT_EQ(traffic.entries().back().meaning,
              "register 28 (temperature) = 452 (45.2 degrees), CRC good");
}

TEST_F(Traffic, TheSavedTextCarriesTheCountersAndEveryRow) {
    send(request(28));
    receive(spoiled(readReply(452)));
    take(TrafficLine::Detector, Direction::Sent, "?A\r");
    const std::string text = traffic.text();
    // A search by rfind from position 0 can match only at the start, so this checks how the text
    // begins. The spoiled reply counts both as a frame and as a bad reply; the detector's query is
    // still open and so no silence.
    EXPECT_EQ(text.rfind("Kyrno line monitor\n"
                         "detector: 1 frames, 0 bad replies, 0 silences\n"
                         "controller: 2 frames, 1 bad replies, 0 silences, 0 keypad lock retries\n"
                         "time\tline\tdirection\thex\ttext\tmeaning\n",
                         0),
              0u)
        << text;
    // Bytes that do not print show as dots. The E is the seventh byte, the low half of the CRC,
    // which happens to be printable. The time column is left out of the search.
    EXPECT_NE(text.find("\tcontroller\tsent\t" + LineTraffic::hex(request(28)) +
                        "\t......E.\tread register 28 (temperature), CRC good\n"),
              std::string::npos);
    EXPECT_NE(text.find("\tcontroller\treceived\t" + LineTraffic::hex(spoiled(readReply(452))) +
                        "\t.......\tCRC bad\n"),
              std::string::npos);
    EXPECT_NE(text.find("\tdetector\tsent\t3F 41 0D\t?A.\tstatus query\n"), std::string::npos);
}

// The monitor frames and checks replies by the link's own rule: real frames, alone or behind
// noise, come out of the monitor as the frames, in the same pieces, that the link's assembler
// makes of them, a row marked bad exactly where the assembler's receipt is not a good reply.
TEST_F(Traffic, FramesRepliesAsTheLinkDoes) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    const std::string echo = withCrc(bytes({1, 6, 0, 127, 0x11, 0x94}));
    const Case cases[] = {
        {"read reply", readReply(450)},
        {"write echo", echo},
        {"coil echo", withCrc(bytes({1, 5, 0, 42, 0xFF, 0}))},
        {"exception", withCrc(bytes({1, 0x83, 2}))},
        {"bad CRC", spoiled(readReply(450))},
        {"another slave", withCrc(bytes({2, 3, 2, 1, 2}))},
        {"two replies in one delivery", readReply(1) + echo},
        {"a spoiled reply before a good one", spoiled(readReply(7)) + readReply(8)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Gets the same bytes in the same single delivery as the monitor below, and its receipts
        // are the rows expected.
        modbus::ReplyAssembler assembler(1);
        std::vector<std::pair<std::string, bool>> framed;
        for (const modbus::Receipt& receipt : assembler.feed(c.bytes)) {
            framed.emplace_back(receipt.frame, !receipt.ok());
        }
        traffic.clear();
        // The same read goes ahead of each case, even the write and coil echoes: a reply that does
        // not fit the request must still carry the flag the assembler gives it.
        send(request(cal3300::kTemperature));
        receive(c.bytes);
        std::vector<std::pair<std::string, bool>> shown;
        for (const TrafficEntry& entry : traffic.entries()) {
            if (entry.direction == Direction::Received) shown.emplace_back(entry.bytes, entry.bad);
        }
        EXPECT_EQ(shown, framed);
    }
}

}  // namespace
}  // namespace kyrno::testing
