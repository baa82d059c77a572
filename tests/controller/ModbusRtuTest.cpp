/*
 * Checks both directions of the Modbus RTU link: requests are compared byte by byte with known
 * frames, and replies are fed to a ReplyAssembler in pieces, as a serial port may deliver them.
 * Byte streams are written as hex text and converted by hexBytes. The receipts that come back are
 * reduced by outcomes to a status and one number, so whole lists can be compared. Several tests
 * finish with a good reply to prove that the assembler has recovered from what came before.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "HexBytes.h"
#include "ModbusRtu.h"

namespace kyrno::modbus {
namespace {

// The first value is the published check value for the digits 1 to 9. With no bytes to process,
// the CRC stays at its starting value of 0xFFFF.
TEST(ModbusCrc, HasTheCheckValueOfCrc16Modbus) {
    EXPECT_EQ(ModbusCRC("123456789"), 0x4B37);
    EXPECT_EQ(ModbusCRC(""), 0xFFFF);
}

// Register and data go high byte first, unlike the CRC. For 450.0 degrees, register 127 is 00 7F
// and 4500 is 11 94, while the CRC 0xEDB5 is sent as B5 ED.
TEST(ModbusRequests, FramesCarryAddressFunctionRegisterDataAndCrcLowByteFirst) {
    const struct {
        const char* what;
        RequestFrame frame;
        const char* wire;
    } cases[] = {
        {"temperature read", readRegisterRequest(1, 28), "01 03 00 1C 00 01 45 CC"},
        {"set point read", readRegisterRequest(1, 127), "01 03 00 7F 00 01 B5 D2"},
        {"set point 450.0", writeRegisterRequest(1, 127, 4500), "01 06 00 7F 11 94 B5 ED"},
        {"lock, first step", writeRegisterRequest(1, 768, 5), "01 06 03 00 00 05 49 8D"},
        {"lock, second step", writeRegisterRequest(1, 5376, 0), "01 06 15 00 00 00 8D C6"},
        {"unlock, first step", writeRegisterRequest(1, 768, 6), "01 06 03 00 00 06 09 8C"},
        {"unlock, second step", writeRegisterRequest(1, 5632, 0), "01 06 16 00 00 00 8D 82"},
        {"coil 42 on", writeCoilOnRequest(1, 42), "01 05 00 2A FF 00 AD F2"},
        {"address 17", writeRegisterRequest(17, 127, 4500), "11 06 00 7F 11 94 B7 7D"},
    };
    for (const auto& c : cases) EXPECT_EQ(wireBytes(c.frame), hexBytes(c.wire)) << c.what;
}

TEST(ModbusDisplayAsHex, ShowsEachByteAsTwoUpperCaseDigitsAndABlank) {
    EXPECT_EQ(DisplayAsHex(wireBytes(readRegisterRequest(1, 28))), "01 03 00 1C 00 01 45 CC ");
    // The length is given because the text ends in a zero byte, which would otherwise be taken as
    // the terminator and lost.
    EXPECT_EQ(DisplayAsHex(std::string("\xFF\x0A\x00", 3)), "FF 0A 00 ");
    EXPECT_EQ(DisplayAsHex(""), "");
}

// What a receipt is expected to say: its status and its value or exception code.
struct Expected {
    ReplyStatus status;
    // Compared for each status, so a case that names only BadCrc or WrongAddress also requires the
    // receipt's value to be 0.
    int detail = 0;
};

// An exception is judged by its code and other receipts by their value: 01 83 02 C0 F1 becomes
// Exception with 2.
std::vector<Expected> outcomes(const std::vector<Receipt>& receipts) {
    std::vector<Expected> result;
    for (const Receipt& receipt : receipts) {
        result.push_back({receipt.status, receipt.status == ReplyStatus::Exception
                                              ? receipt.exceptionCode
                                              : receipt.value});
    }
    return result;
}

bool operator==(const Expected& a, const Expected& b) {
    return a.status == b.status && a.detail == b.detail;
}

void PrintTo(const Expected& e, std::ostream* out) {
    // Indexed by the status, so the order must follow ReplyStatus. A failed comparison then prints
    // Ok(400) instead of raw bytes.
    static const char* const names[] = {"Ok", "BadCrc", "WrongAddress", "Exception"};
    *out << names[static_cast<int>(e.status)] << "(" << e.detail << ")";
}

// Address 1, function 3, two data bytes, then 0x0190, which is 400, and the CRC.
constexpr const char* kRead400 = "01 03 02 01 90 B9 B8";
constexpr Expected kOk400{ReplyStatus::Ok, 400};

struct ReplyCase {
    std::string name;
    std::vector<std::string> pieces;  // as the port delivers them, in hex
    // The complete list in order: an extra receipt fails the case just as a missing one does.
    std::vector<Expected> receipts;
};

void PrintTo(const ReplyCase& c, std::ostream* out) {
    *out << c.name;
}

class ReplyAssembly : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(ReplyAssembly, FramesAndChecksRepliesAndLeavesTheNextOneWhole) {
    const ReplyCase& c = GetParam();
    ReplyAssembler assembler(1);
    std::vector<Receipt> receipts;
    for (const std::string& piece : c.pieces) {
        for (Receipt& receipt : assembler.feed(hexBytes(piece))) receipts.push_back(receipt);
    }
    EXPECT_EQ(outcomes(receipts), c.receipts);

    // Whatever came before, a good reply that follows is taken.
    const std::vector<Receipt> next = assembler.feed(hexBytes(kRead400));
    // Guards back(), which is undefined on an empty list. Only the last receipt is checked,
    // because bytes left from the case may first produce a BadCrc.
    ASSERT_FALSE(next.empty());
    EXPECT_EQ(outcomes({next.back()}), std::vector<Expected>{kOk400});
    EXPECT_EQ(assembler.pendingBytes(), 0u);
}

// The echo value 32529 is 0x7F11, from register byte 7F and data byte 11. In the noise case 01 06
// 00 00 00, the next reply's 01 03 02 fills the candidate to eight bytes. Its CRC fails, yet the
// search must resume inside it, or the good reply would be lost with it. The echo short of one
// byte takes the next reply's 01 in the same way. Noise starting 05 06 also fails its CRC, but it
// carries another address and is dropped without a receipt.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReplyAssembly,
    ::testing::Values(
        ReplyCase{"ReadWhole", {kRead400}, {kOk400}},
        ReplyCase{"ReadOf38_4Degrees", {"01 03 02 01 80 B8 74"}, {{ReplyStatus::Ok, 384}}},
        // An echo's value is the register's low byte and the value's high byte.
        ReplyCase{"EchoOfASetPointWrite", {"01 06 00 7F 11 94 B5 ED"}, {{ReplyStatus::Ok, 32529}}},
        ReplyCase{"EchoOfACoilWrite", {"01 05 00 2A FF 00 AD F2"}, {{ReplyStatus::Ok, 0x2AFF}}},
        ReplyCase{"ReadInThreeBytesThenFour", {"01 03 02", "01 90 B9 B8"}, {kOk400}},
        ReplyCase{
            "EchoInSevenBytesThenOne", {"01 06 00 7F 11 94 B5", "ED"}, {{ReplyStatus::Ok, 32529}}},
        ReplyCase{"TwoRepliesInOnePiece",
                  {"01 03 02 01 80 B8 74 01 03 02 01 90 B9 B8"},
                  {{ReplyStatus::Ok, 384}, kOk400}},
        ReplyCase{"NoiseThatStartsNoReply", {"FF 00 F8 00 01 00", kRead400}, {kOk400}},
        ReplyCase{"NoiseLikeTheStartOfAnotherSlavesEcho", {"05 06", kRead400}, {kOk400}},
        // The spoiled candidate is reported, and the reply inside it is found all the same.
        ReplyCase{"NoiseLikeTheStartOfOurEcho",
                  {"01 06 00 00 00", kRead400},
                  {{ReplyStatus::BadCrc}, kOk400}},
        ReplyCase{"WrongAddress", {"02 03 02 01 90 FD B8"}, {{ReplyStatus::WrongAddress}}},
        ReplyCase{"ExceptionReplyThenAGoodReply",
                  {"01 83 02 C0 F1", kRead400},
                  {{ReplyStatus::Exception, 2}, kOk400}},
        ReplyCase{"ExceptionReplyToAWrite", {"01 86 01 83 A0"}, {{ReplyStatus::Exception, 1}}},
        ReplyCase{"SpoiledCrcThenAGoodReply",
                  {"01 03 02 01 90 B9 B9", kRead400},
                  {{ReplyStatus::BadCrc}, kOk400}},
        ReplyCase{"EchoThatLostItsLastByteThenAGoodReply",
                  {"01 06 00 7F 11 94 B5", kRead400},
                  {{ReplyStatus::BadCrc}, kOk400}},
        // A read of two registers is no reply the link waits for: its bytes are dropped.
        ReplyCase{"ReadReplyOfTwoRegisters", {"01 03 04 00 01 00 02 2A 32"}, {}}),
    [](const auto& info) { return info.param.name; });

TEST(ReplyAssemblySplits, EachReplyIsTakenWithItsLastByteWhereverThePiecesBreak) {
    struct Ending {
        // In the last stream the exception reply ends at byte 5 and the eight-byte echo at 13.
        std::size_t lastByte;  // the stream's length up to and including it
        Expected receipt;
    };
    const struct {
        const char* stream;
        std::vector<Ending> replies;
    } cases[] = {
        {kRead400, {{7, kOk400}}},
        {"01 06 00 7F 11 94 B5 ED", {{8, {ReplyStatus::Ok, 32529}}}},
        {"02 03 02 01 90 FD B8", {{7, {ReplyStatus::WrongAddress}}}},
        {"01 83 02 C0 F1 01 06 00 7F 11 94 B5 ED",
         {{5, {ReplyStatus::Exception, 2}}, {13, {ReplyStatus::Ok, 32529}}}},
    };
    for (const auto& c : cases) {
        const std::string stream = hexBytes(c.stream);
        // Both pieces always hold at least one byte. For the 13-byte stream, splits 1 to 4 leave
        // both replies to the second feed, and splits 5 to 12 give the exception to the first.
        for (std::size_t split = 1; split < stream.size(); ++split) {
            SCOPED_TRACE(std::string(c.stream) + " split after byte " + std::to_string(split));
            std::vector<Expected> inHead;
            std::vector<Expected> inTail;
            for (const Ending& reply : c.replies) {
                (reply.lastByte <= split ? inHead : inTail).push_back(reply.receipt);
            }
            // A new assembler for each split keeps bytes from one round out of the next.
            ReplyAssembler assembler(1);
            EXPECT_EQ(outcomes(assembler.feed(stream.substr(0, split))), inHead);
            EXPECT_EQ(outcomes(assembler.feed(stream.substr(split))), inTail);
        }
    }
}

TEST(ReplyAssemblyBounds, LongGarbageKeepsTheBufferBoundedAndYieldsNoValidReply) {
    ReplyAssembler assembler(1);
    // The fixed seed produces the same garbage on each run, so a failure can be repeated. Unsigned
    // arithmetic wraps without undefined behaviour.
    std::uint32_t state = 12345;
    std::string garbage;
    for (int i = 0; i < 20000; ++i) {
        state = state * 1103515245u + 12345u;
        // Takes bits 16 to 23, as the low bits of such a generator repeat after short periods.
        garbage.push_back(static_cast<char>(state >> 16));
    }
    // Bytes that each could start one of our replies, as a worst case for the scan.
    for (int i = 0; i < 2000; ++i) garbage += hexBytes("01 06");

    for (std::size_t offset = 0; offset < garbage.size(); offset += 37) {
        for (const Receipt& receipt : assembler.feed(garbage.substr(offset, 37))) {
            EXPECT_FALSE(receipt.ok()) << DisplayAsHex(receipt.frame);
            EXPECT_LE(receipt.frame.size(), kMaxReplySize);
        }
        // Checked after each piece, not just at the end, so growth shows up where it begins. A
        // remainder as long as the longest reply should already have been decided.
        ASSERT_LT(assembler.pendingBytes(), kMaxReplySize);
    }
    const std::vector<Receipt> after = assembler.feed(hexBytes(kRead400));
    // The garbage ends in 01 06, which can draw the first bytes of the good reply into a failing
    // candidate, so other receipts may precede it.
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(outcomes({after.back()}), std::vector<Expected>{kOk400});
}

TEST(ReplyAssemblyAddress, FollowsTheAddressItIsGivenAndClearForgetsAnUnfinishedReply) {
    ReplyAssembler assembler(2);
    EXPECT_EQ(outcomes(assembler.feed(hexBytes(kRead400))),
              std::vector<Expected>{{ReplyStatus::WrongAddress}});
    assembler.setAddress(1);
    EXPECT_EQ(outcomes(assembler.feed(hexBytes(kRead400))), std::vector<Expected>{kOk400});

    // The first four bytes of a good reply. Had clear() kept them, the 90 B9 B8 fed below would
    // complete it and yield a receipt of 400.
    assembler.feed(hexBytes("01 03 02 01"));
    assembler.clear();
    EXPECT_EQ(assembler.pendingBytes(), 0u);
    EXPECT_TRUE(assembler.feed(hexBytes("90 B9 B8")).empty());
}

}  // namespace
}  // namespace kyrno::modbus
