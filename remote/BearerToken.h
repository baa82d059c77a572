#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kyrno::remote {

// A new access token: 32 bytes from the system's random source, base64url without padding
// (43 characters).
std::string makeToken();

// The credentials of an "Authorization: Bearer <token>" header: the scheme in any case, blanks
// around the token ignored. None for another scheme or an empty token.
std::optional<std::string_view> bearerCredentials(std::string_view authorization);

// Whether the presented token is the expected one, in a time that depends on the expected
// token's length only, so a client cannot find it a character at a time. An empty expected
// token matches nothing.
bool tokenMatches(std::string_view presented, std::string_view expected);

}  // namespace kyrno::remote
