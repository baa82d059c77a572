/*
 * Tests the three steps a bearer token goes through: being made, being taken out of an
 * authorization header and being compared with the expected one. Each function is called on its
 * own with literal input, so the tests share no state and may run in any order.
 */
#include <gtest/gtest.h>

#include <QByteArray>
#include <set>
#include <string>

#include "BearerToken.h"

namespace kyrno::remote {
namespace {

TEST(BearerToken, NewTokensAre32RandomBytesInBase64UrlWithoutPadding) {
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        const std::string token = makeToken();
        // 32 bytes are 256 bits; at 6 bits a character that takes 43 characters, and a 44th would
        // be padding.
        ASSERT_EQ(token.size(), 43u) << token;
        EXPECT_EQ(token.find_first_not_of(
                      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
                  std::string::npos)
            << token;
        const QByteArray bytes =
            QByteArray::fromBase64(QByteArray::fromStdString(token),
                                   QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
        EXPECT_EQ(bytes.size(), 32);
        seen.insert(token);
    }
    EXPECT_EQ(seen.size(), 50u);
}

TEST(BearerToken, CredentialsAreTakenFromTheBearerSchemeOnly) {
    struct Case {
        const char* header;
        std::optional<std::string_view> credentials;
    };
    // The scheme's case does not matter and blanks around the credentials are dropped, but a space
    // or tab must follow the scheme. With nothing after it the result is empty, not a zero-length
    // credential.
    const Case cases[] = {
        {"Bearer abc", "abc"},       {"bearer abc", "abc"},
        {"BEARER   abc  ", "abc"},   {"  Bearer\tabc", "abc"},
        {"Bearerabc", std::nullopt}, {"Bearer", std::nullopt},
        {"Bearer   ", std::nullopt}, {"Basic YWxhZGRpbjpvcGVuc2VzYW1l", std::nullopt},
        {"", std::nullopt},          {"Bear abc", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(bearerCredentials(c.header), c.credentials) << '"' << c.header << '"';
    }
}

TEST(BearerToken, OnlyTheVeryTokenMatches) {
    const std::string token = "Zm9vYmFyYmF6cXV4cXV1eHF1dXpxdXV6cXV1enF1dXo";
    struct Case {
        // A std::string, so that a presented token can carry a NUL and keep its full length.
        std::string presented;
        bool matches;
    };
    const Case cases[] = {
        {token, true},
        {token.substr(0, token.size() - 1), false},
        {token + "x", false},
        {"", false},
        {std::string(token.size(), 'A'), false},
        // A NUL where the token ends is no end to it.
        {token + std::string(1, '\0'), false},
        {std::string(1, static_cast<char>(token[0] ^ 1)) + token.substr(1), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tokenMatches(c.presented, token), c.matches) << c.presented;
    EXPECT_FALSE(tokenMatches("", "")) << "no token set lets nobody in";
    EXPECT_FALSE(tokenMatches("x", ""));
}

}  // namespace
}  // namespace kyrno::remote
