/*
 * Checks how temperatures become register words and display text, and how data-bit and baud
 * settings map to names and numbers, including input outside the normal range.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Cal3300Types.h"

namespace kyrno {
namespace {

// Degrees go on the wire as tenths in a 16-bit word, limited to it instead of wrapping round.
TEST(Cal3300Wire, SetPointsBecomeTenthsLimitedToAWord) {
    // Scaling rounds to the nearest tenth: 40.04 gives 400.4 and so 400, while 40.06 gives 400.6
    // and so 401. The largest value that fits the word is 6553.5. NaN has no order against the
    // limits, so its result of 0 is pinned separately.
    const struct {
        float degrees;
        std::uint16_t tenths;
    } cases[] = {
        {450.0f, 4500},
        {40.0f, 400},
        {40.04f, 400},
        {40.06f, 401},
        {0.0f, 0},
        {-5.0f, 0},
        {-0.04f, 0},
        {6553.5f, 65535},
        {7000.0f, 65535},
        {std::numeric_limits<float>::infinity(), 65535},
        {-std::numeric_limits<float>::infinity(), 0},
        {std::numeric_limits<float>::quiet_NaN(), 0},
    };
    for (const auto& c : cases) EXPECT_EQ(tenthsOnWire(c.degrees), c.tenths) << c.degrees;
}

TEST(Cal3300Wire, TemperaturesShowInFiveCharactersWithOneDecimal) {
    // Five characters is the least width: 38.4 is padded to " 38.4", but 3252.9 keeps all six of
    // its characters.
    const struct {
        float degrees;
        const char* text;
    } cases[] = {
        {450.0f, "450.0"}, {40.0f, " 40.0"},    {38.4f, " 38.4"},
        {0.0f, "  0.0"},   {3252.9f, "3252.9"}, {6553.5f, "6553.5"},
    };
    for (const auto& c : cases) EXPECT_EQ(degreesText(c.degrees), c.text) << c.degrees;
}

TEST(Cal3300Names, DataBitsByNameInAnyCaseAndBaudRatesByValue) {
    EXPECT_EQ(dataBitsNamed("e81"), TDataBits::E81);
    EXPECT_EQ(dataBitsNamed("O81"), TDataBits::O81);
    EXPECT_EQ(dataBitsNamed("N8"), std::nullopt);
    EXPECT_EQ(dataBitsNamed("N811"), std::nullopt);
    EXPECT_EQ(dataBitsName(static_cast<TDataBits>(3)), "");
    EXPECT_EQ(baudOf(TBaudRate::br1200), 1200);
    EXPECT_EQ(baudOf(TBaudRate::br19200), 19200);
    EXPECT_EQ(baudOf(static_cast<TBaudRate>(5)), 0);
}

}  // namespace
}  // namespace kyrno
