/*
 * Decides what a request is for from its method and target alone, with no look at whether a file
 * exists. The method is checked first, then the query is cut off, the path decoded once, and the
 * decoded text compared with the fixed routes. What remains is split into segments, and a path of
 * plain names becomes a page file's name. Checks after the decoding see the decoded text, so an
 * escape cannot hide a dot from them.
 */
#include "RemoteRoute.h"

#include <optional>

namespace kyrno::remote {

namespace {

std::optional<int> hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return std::nullopt;
}

// The path with its escapes decoded; none when an escape is bad or yields a byte no path of
// ours holds (a NUL, a control character, a slash or backslash hidden from the split).
std::optional<std::string> decodedPath(std::string_view path) {
    std::string decoded;
    decoded.reserve(path.size());
    for (std::size_t i = 0; i < path.size(); ++i) {
        char c = path[i];
        if (c == '%') {
            // Both digits must lie within the path: in "/%4" the escape starts at 1, and 1 + 2
            // reaches the size of 3, so it is refused.
            if (i + 2 >= path.size()) return std::nullopt;
            const std::optional<int> high = hexDigit(path[i + 1]);
            const std::optional<int> low = hexDigit(path[i + 2]);
            if (!high || !low) return std::nullopt;
            c = static_cast<char>(*high * 16 + *low);
            if (c == '/' || c == '\\') return std::nullopt;
            // Steps over the two digits, so the result is not decoded again: "%252e" becomes
            // "%2e", whose '%' is no name character, and the path is not found.
            i += 2;
        }
        // Where char is signed, a byte from 0x80 up would be negative and count as a control
        // character. Unsigned, it passes here and is later not found.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f || c == '\\') return std::nullopt;
        decoded.push_back(c);
    }
    return decoded;
}

bool isNameCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '-' || c == '_';
}

// Each segment is a plain name: no ".", no empty one.
enum class Segments { Plain, Dots, Other };
Segments judgeSegments(std::string_view path) {
    bool other = false;
    // Skips the leading slash, which the caller has checked. The loop runs while start equals the
    // size, so the "/a/" case yields a last empty segment and is Other.
    std::size_t start = 1;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view segment = path.substr(start, end - start);
        if (segment == ".") return Segments::Dots;
        if (segment.empty()) other = true;
        for (const char c : segment) {
            if (!isNameCharacter(c)) other = true;
        }
        start = end + 1;
    }
    return other ? Segments::Other : Segments::Plain;
}

}  // namespace

Route routeRequest(std::string_view method, std::string_view target) {
    Route route;
    route.headOnly = method == "HEAD";
    if (method != "GET" && !route.headOnly) {
        route.kind = Route::Kind::MethodNotAllowed;
        return route;
    }
    const std::string_view path = target.substr(0, target.find_first_of("?#"));
    const std::optional<std::string> decoded = decodedPath(path);
    // The ".." is looked for anywhere, not just as a whole segment, so "/a..b.css" is a bad
    // request too.
    if (!decoded || decoded->empty() || decoded->front() != '/' ||
        decoded->find("..") != std::string::npos) {
        route.kind = Route::Kind::BadRequest;
        return route;
    }
    if (*decoded == "/") {
        route.kind = Route::Kind::Page;
        route.file = "index.html";
    } else if (*decoded == "/metrics") {
        route.kind = Route::Kind::Metrics;
    } else if (*decoded == "/api/status") {
        route.kind = Route::Kind::Status;
    } else {
        switch (judgeSegments(*decoded)) {
            case Segments::Dots:
                route.kind = Route::Kind::BadRequest;
                break;
            case Segments::Other:
                route.kind = Route::Kind::NotFound;
                break;
            case Segments::Plain:
                route.kind = Route::Kind::Page;
                route.file = decoded->substr(1);
                break;
        }
    }
    return route;
}

}  // namespace kyrno::remote
