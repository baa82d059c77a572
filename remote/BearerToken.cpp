/*
 * Makes access tokens, picks the token out of an Authorization header and compares it with the
 * expected one. The three steps share no state, and a token passes through them as plain text.
 */
#include "BearerToken.h"

#include <QByteArray>
#include <QRandomGenerator>
#include <array>
#include <cstdint>

namespace kyrno::remote {

namespace {

constexpr std::string_view kBlanks = " \t";

// ASCII letters only, so the locale has no say in which schemes match.
char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

std::string makeToken() {
    std::array<quint32, 8> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    const QByteArray bytes(reinterpret_cast<const char*>(words.data()),
                           static_cast<qsizetype>(words.size() * sizeof(quint32)));
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)
        .toStdString();
}

// The result is a view into the caller's header text, which must outlive it.
std::optional<std::string_view> bearerCredentials(std::string_view authorization) {
    constexpr std::string_view kScheme = "bearer";
    const std::size_t start = authorization.find_first_not_of(kBlanks);
    if (start == std::string_view::npos) return std::nullopt;
    authorization.remove_prefix(start);
    // At least one character must follow the scheme, or rest.front() below would read an empty
    // view.
    if (authorization.size() <= kScheme.size()) return std::nullopt;
    for (std::size_t i = 0; i < kScheme.size(); ++i) {
        if (lower(authorization[i]) != kScheme[i]) return std::nullopt;
    }
    std::string_view rest = authorization.substr(kScheme.size());
    // The scheme ends at a blank: "Bearerxyz" is another scheme.
    if (kBlanks.find(rest.front()) == std::string_view::npos) return std::nullopt;
    const std::size_t first = rest.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(first);
    rest.remove_suffix(rest.size() - 1 - rest.find_last_not_of(kBlanks));
    return rest;
}

bool tokenMatches(std::string_view presented, std::string_view expected) {
    // Without this, an empty presented token would match an empty expected one.
    if (expected.empty()) return false;
    std::size_t difference = presented.size() ^ expected.size();
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // A short token is padded with zeros instead of ending the loop early; the sizes' XOR
        // above already makes it fail.
        const char other = i < presented.size() ? presented[i] : '\0';
        difference |= static_cast<std::uint8_t>(expected[i] ^ other);
    }
    return difference == 0;
}

}  // namespace kyrno::remote
