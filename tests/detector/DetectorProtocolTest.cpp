/*
 * Checks the detector's text protocol from both ends: the commands that are built, named and
 * paced, and the replies that are cut out of a stream of characters and read. On the reply side,
 * characters go into a FrameAssembler, which hands out candidates ending in a carriage return, and
 * parseFrame accepts or refuses each one. An accepted frame is then matched to the command it
 * echoes, and its count becomes the signal text. The tests share no state, and only the assembler
 * keeps anything between calls.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "DetectorProtocol.h"

namespace kyrno::detector {
namespace {

// The hexadecimal digit after !B is four times the gain index plus 0, 3 or 2 for modes 0, 1 and 2.
// Gain 2 with mode 1 gives 8 + 3 = 11, so !BB0.
TEST(GainModeCommand, EveryPairOfSelectionsAndNone) {
    const char* expected[4][3] = {{"!B00", "!B30", "!B20"},
                                  {"!B40", "!B70", "!B60"},
                                  {"!B80", "!BB0", "!BA0"},
                                  {"!BC0", "!BF0", "!BE0"}};
    for (int gain = 0; gain < 4; ++gain) {
        for (int mode = 0; mode < 3; ++mode) {
            EXPECT_EQ(gainModeCommand(gainCode(gain), modeCode(mode)), expected[gain][mode])
                << "gain " << gain << " mode " << mode;
        }
    }
    // An index below the first or beyond the last selection must still give a valid command, the
    // same one as gain 0 with mode 0.
    EXPECT_EQ(gainModeCommand(gainCode(-1), modeCode(-1)), "!B00");
    EXPECT_EQ(gainModeCommand(gainCode(7), modeCode(5)), "!B00");
}

// 32 and 10 tell hexadecimal from decimal: 32 is 2 times 16, so 20, and 10 is the single digit A,
// filled up with a zero.
TEST(FilterCommand, TwoUpperCaseHexDigits) {
    EXPECT_EQ(filterCommand(1), "*F01");
    EXPECT_EQ(filterCommand(32), "*F20");
    EXPECT_EQ(filterCommand(64), "*F40");
    EXPECT_EQ(filterCommand(10), "*F0A");
}

// For a text that must be refused, the last three fields are never read and stand at zero.
struct FrameCase {
    const char* text;
    bool valid;
    unsigned count;
    char echo;
    unsigned data;
};

// The line monitor's words for what the panel sends; commands the detector does not know get none.
TEST(CommandMeaning, EveryCommandThePanelSendsHasItsWords) {
    // Gain, mode and filter rows take their command from the builders, so the words are checked
    // against what is really built: gain 1 with mode 1 builds !B70 and must read back as gain 10,
    // mode Ref.
    const std::pair<std::string, std::string> cases[] = {
        {"!Z00", "reset"},
        {"?A", "status query"},
        {"$F", "filter query"},
        {gainModeCommand(gainCode(1), modeCode(1)), "gain 10, mode Ref"},
        {gainModeCommand(gainCode(3), modeCode(2)), "gain 1000, mode Emission"},
        {gainModeCommand(gainCode(0), modeCode(0)), "gain 1, mode Ratio"},
        {filterCommand(64), "filter 64"},
        {"!H28", "standby, trap kept hot"},
        {"!H30", "standby, trap cool"},
        {"!H00", "heater idle"},
        {"!H0C", "soak ended"},
        {"!H2L", "temperature down"},
        {"!HE8", "tune at set point 1"},
        {"!HE9", "run start (1 of 2)"},
        {"!H0L", "run start (2 of 2)"},
        {"!H1H", "run abort (1 of 2)"},
        {"!H1L", "run abort (2 of 2)"},
        {"!HZZ", ""},
        {"!Bxx", ""},
        {"*F", ""},
        {"", ""},
    };
    for (const auto& [command, meaning] : cases) {
        EXPECT_EQ(commandMeaning(command), meaning) << command;
    }
}

// A whole frame is nine characters: four hexadecimal digits of count, a comma, the echoed letter,
// two hexadecimal digits of data and a carriage return. 0123,F40 gives count 291, echo F and data
// 64. Digits may be of either case.
TEST(ParseFrame, AcceptsOnlyWholeWellFormedFrames) {
    const FrameCase cases[] = {
        {"0000,A0E\r", true, 0x0000, 'A', 0x0E},
        {"FFFF,A01\r", true, 0xFFFF, 'A', 0x01},
        {"0123,F40\r", true, 0x0123, 'F', 0x40},
        {"abcd,Hff\r", true, 0xABCD, 'H', 0xFF},
        {"0123,A0E", false, 0, 0, 0},     // no CR yet
        {"0123,A0E\n", false, 0, 0, 0},   // LF instead of CR
        {"123,A0E\r\r", false, 0, 0, 0},  // comma fourth
        {"01234,A0E\r", false, 0, 0, 0},  // ten characters
        {"0123;A0E\r", false, 0, 0, 0},   // no comma
        {"01G3,A0E\r", false, 0, 0, 0},   // count not hexadecimal
        {"0123,A0Z\r", false, 0, 0, 0},   // data not hexadecimal
        {"0123,A 1\r", false, 0, 0, 0},
        {"0123,A-1\r", false, 0, 0, 0},  // signs, blanks and prefixes are not digits
        {"+123,A0E\r", false, 0, 0, 0},
        {" 123,A0E\r", false, 0, 0, 0},
        {"0123,A0x\r", false, 0, 0, 0},
        {"", false, 0, 0, 0},
    };
    for (const FrameCase& c : cases) {
        const auto frame = parseFrame(c.text);
        // ASSERT and not EXPECT, because the lines below read through the optional, which must not
        // be empty there.
        ASSERT_EQ(frame.has_value(), c.valid) << c.text;
        if (!c.valid) continue;
        EXPECT_EQ(frame->count, c.count);
        EXPECT_EQ(frame->echo, c.echo);
        EXPECT_EQ(frame->data, c.data);
    }
}

// The long pace belongs to the !B commands and not to the exclamation mark: !H28 and !Z00 get the
// short one.
TEST(Pacing, AGainModeCommandHoldsTheLineThreeSecondsEveryOtherHalfASecond) {
    const std::vector<std::pair<std::string, int>> cases = {
        {"!B00", 3000}, {"!BF0", 3000}, {"*F40", 500}, {"$F", 500},
        {"?A", 500},    {"!H28", 500},  {"!Z00", 500},
    };
    for (const auto& [command, milliseconds] : cases) {
        // count() drops the unit, so this also holds paceAfter to a result in milliseconds.
        EXPECT_EQ(paceAfter(command).count(), milliseconds) << command;
    }
}

// The letter compared is the command's second character, so "?" and the empty command match no
// frame. The kind follows the command and not the echo alone: $F and *F20 both echo F, but only
// the query gets Filter.
TEST(ReplyMatching, AFrameAnswersTheCommandWhoseLetterItEchoesAndCarriesWhatThatCommandAsked) {
    struct Case {
        char echo;
        const char* command;
        bool answers;
        ReplyKind kind;
    };
    const std::vector<Case> cases = {
        {'A', "?A", true, ReplyKind::Status},        {'F', "$F", true, ReplyKind::Filter},
        {'F', "*F20", true, ReplyKind::SignalOnly},  {'B', "!B30", true, ReplyKind::SignalOnly},
        {'H', "!H28", true, ReplyKind::SignalOnly},  {'Z', "!Z00", true, ReplyKind::SignalOnly},
        {'A', "!B30", false, ReplyKind::SignalOnly}, {'B', "?A", false, ReplyKind::SignalOnly},
        {'A', "?", false, ReplyKind::SignalOnly},    {'A', "", false, ReplyKind::SignalOnly},
    };
    for (const Case& reply : cases) {
        // Count and data are the same in each case, so the outcomes can differ only through the
        // echo and the command.
        const Frame frame{0x0123, reply.echo, 0x0D};
        EXPECT_EQ(answers(frame, reply.command), reply.answers) << reply.echo << reply.command;
        // Asked for mismatched frames too, where the kind must fall back to SignalOnly.
        EXPECT_EQ(replyKind(frame, reply.command), reply.kind) << reply.echo << reply.command;
    }
}

// 0x0123 is 291, so the value is 29.1, shown with three decimals and filled with blanks on the
// left. The largest count, 65535, fills the eight characters exactly. The caller chooses the
// decimal separator.
TEST(Signal, IsOneTenthOfTheCountInEightCharacters) {
    EXPECT_EQ(formatSignal(signalValue(0x0000), '.'), "   0.000");
    EXPECT_EQ(formatSignal(signalValue(0xFFFF), '.'), "6553.500");
    EXPECT_EQ(formatSignal(signalValue(0x0123), '.'), "  29.100");
    EXPECT_EQ(formatSignal(signalValue(0x0123), ','), "  29,100");
    EXPECT_DOUBLE_EQ(signalValue(0xFFFF), 6553.5);
}

// Appends all the characters before taking anything, then drains the assembler, since one feed may
// complete several candidates. They come back unparsed, and an unfinished rest stays in the
// caller's assembler for the next feed.
std::vector<std::string> feed(FrameAssembler& assembler, const std::string& characters) {
    for (const char c : characters) assembler.append(c);
    std::vector<std::string> candidates;
    while (auto candidate = assembler.takeCandidate()) candidates.push_back(*candidate);
    return candidates;
}

TEST(FrameAssembler, KeepsAPartialFrameUntilItsCarriageReturn) {
    FrameAssembler assembler;
    EXPECT_TRUE(feed(assembler, "0123,").empty());
    EXPECT_TRUE(feed(assembler, "A0").empty());
    EXPECT_EQ(feed(assembler, "E\r"), std::vector<std::string>{"0123,A0E\r"});
    EXPECT_TRUE(assembler.pending().empty());
}

TEST(FrameAssembler, TakesFramesThatArriveTogetherOneByOne) {
    FrameAssembler assembler;
    // The extra parentheses keep the macro from splitting its argument at the comma between the
    // two strings.
    EXPECT_EQ(feed(assembler, "0123,A0E\r4567,A01\r89"),
              (std::vector<std::string>{"0123,A0E\r", "4567,A01\r"}));
    EXPECT_EQ(assembler.pending(), "89");
}

// The line feed is kept as the first character of what follows, so the second candidate has ten
// characters and is refused. Its own carriage return ends the damage, and the third is whole
// again.
TEST(FrameAssembler, ALineFeedSpoilsTheNextCandidateOnly) {
    FrameAssembler assembler;
    const auto candidates = feed(assembler, "0123,A0E\r\n4567,A01\r0000,A0D\r");
    // Stops the test before the indexing below could run past the end.
    ASSERT_EQ(candidates.size(), 3u);
    EXPECT_TRUE(parseFrame(candidates[0]));
    EXPECT_FALSE(parseFrame(candidates[1]));
    EXPECT_TRUE(parseFrame(candidates[2]));
}

// The run's last nine characters, 7777,A0E and the carriage return, would parse as a frame if they
// stood alone. The bound is one character more than a frame, which leaves room for a candidate too
// long to be taken for one.
TEST(FrameAssembler, StaysBoundedWithoutCarriageReturnsAndRejectsWhatItDropped) {
    FrameAssembler assembler;
    for (int i = 0; i < 100000; ++i) assembler.append('7');
    EXPECT_LE(assembler.pending().size(), kFrameLength + 1);
    // The long run ends as one candidate that cannot be a frame; the next frame is clean.
    const auto candidates = feed(assembler, ",A0E\r0123,A0E\r");
    ASSERT_EQ(candidates.size(), 2u);
    EXPECT_FALSE(parseFrame(candidates[0]));
    EXPECT_TRUE(parseFrame(candidates[1]));
}

}  // namespace
}  // namespace kyrno::detector
