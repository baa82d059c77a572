#pragma once

#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>

namespace kyrno {

// Bytes written as blank-separated hex pairs, "01 03 00 1C", as frames are written down.
inline std::string hexBytes(std::string_view text) {
    std::istringstream pairs{std::string(text)};
    std::string bytes;
    std::string pair;
    while (pairs >> pair)
        bytes.push_back(static_cast<char>(std::strtoul(pair.c_str(), nullptr, 16)));
    return bytes;
}

}  // namespace kyrno
