/*
 * Checks that a request turns into short log text, where a count of 1 is left out and an unknown
 * coil state or function falls back to decimal numbers, as 0x1234 becomes 4660.
 */
#include <gtest/gtest.h>

#include "Cal3300RequestText.h"

namespace kyrno {
namespace {

TEST(Cal3300RequestText, NamesEachRequestAsTheLogShowsIt) {
    const struct {
        Cal3300Sim::Request request;
        const char* text;
    } cases[] = {
        {{3, 28, 1}, "read 28"},
        {{3, 28, 2}, "read 28 count 2"},
        {{6, 127, 4500}, "write 127 = 4500"},
        {{6, 768, 5}, "write 768 = 5"},
        {{5, 42, 0xFF00}, "coil 42 on"},
        {{5, 42, 0}, "coil 42 off"},
        {{5, 42, 0x1234}, "coil 42 = 4660"},
        {{16, 127, 65535}, "function 16 127 65535"},
    };
    for (const auto& c : cases) EXPECT_EQ(describeRequest(c.request), c.text);
}

}  // namespace
}  // namespace kyrno
