/*
 * Pins how setting values are turned from text into numbers and back. The parsers give nullopt for
 * text they cannot read, which keeps a bad value apart from a real 0 or false. The decimal
 * separator is passed in by the caller, and formatting and parsing must agree on it for a value to
 * survive.
 */
#include <gtest/gtest.h>

#include "SettingsValues.h"

namespace kyrno::settings {
namespace {

TEST(ParseInteger, DecimalAndBothHexadecimalForms) {
    // The whole text must form the number, apart from surrounding blanks, so "12abc" is refused.
    // "$ffffffff" fills 32 bits and reads as -1, while the nine digits of "0x123456789" no longer
    // fit and give nullopt.
    const std::pair<const char*, std::optional<std::int32_t>> cases[] = {
        {"12", 12},
        {"-5", -5},
        {"+7", 7},
        {" 42 ", 42},
        {"0x10", 16},
        {"0X1f", 31},
        {"$FF", 255},
        {"$ffffffff", -1},
        {"0x", std::nullopt},
        {"$", std::nullopt},
        {"0xG1", std::nullopt},
        {"word", std::nullopt},
        {"", std::nullopt},
        {"12abc", std::nullopt},
        {"99999999999", std::nullopt},
        {"0x123456789", std::nullopt},
        {"1.5", std::nullopt},
        {"--3", std::nullopt},
        {"++3", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(parseInteger(text), expected) << '"' << text << '"';
    }
}

TEST(ParseBoolean, AnyNonZeroIntegerIsTrue) {
    EXPECT_EQ(parseBoolean("1"), true);
    EXPECT_EQ(parseBoolean("2"), true);
    EXPECT_EQ(parseBoolean("-1"), true);
    EXPECT_EQ(parseBoolean("0"), false);
    EXPECT_EQ(parseBoolean("0x0"), false);
    EXPECT_EQ(parseBoolean("yes"), std::nullopt);
}

TEST(FormatNumber, OneDecimalRightAlignedInFiveCharacters) {
    // Five characters is a minimum width: 40.0 gets one leading blank, while 1000.0 takes six and
    // is not cut. -5.25 lies exactly between two results and comes out as -5.2.
    EXPECT_EQ(formatNumber(450.0, '.'), "450.0");
    EXPECT_EQ(formatNumber(40.0, '.'), " 40.0");
    EXPECT_EQ(formatNumber(1000.0, '.'), "1000.0");
    EXPECT_EQ(formatNumber(450.0, ','), "450,0");
    EXPECT_EQ(formatNumber(-5.25, '.'), " -5.2");
}

TEST(ParseNumber, ReadsOnlyTheRegionalDecimalSeparator) {
    EXPECT_EQ(parseNumber(" 40.0", '.'), 40.0);
    EXPECT_EQ(parseNumber("450,0", ','), 450.0);
    EXPECT_EQ(parseNumber("-5", '.'), -5.0);
    EXPECT_EQ(parseNumber("1e3", '.'), 1000.0);
    // A file written with a decimal comma read where the point is the separator, and back.
    EXPECT_EQ(parseNumber("450,0", '.'), std::nullopt);
    EXPECT_EQ(parseNumber("450.0", ','), std::nullopt);
    EXPECT_EQ(parseNumber("", '.'), std::nullopt);
    EXPECT_EQ(parseNumber("   ", '.'), std::nullopt);
    EXPECT_EQ(parseNumber("hot", '.'), std::nullopt);
}

TEST(FormatAndParse, RoundTripUnderEitherSeparator) {
    for (const char separator : {'.', ','}) {
        // These values have at most one decimal and are exact in binary, so formatting loses
        // nothing and exact comparison is justified.
        for (const double value : {0.0, 40.0, 450.0, 475.5, 1234.5}) {
            EXPECT_EQ(parseNumber(formatNumber(value, separator), separator), value);
        }
    }
}

}  // namespace
}  // namespace kyrno::settings
