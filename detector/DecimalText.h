#pragma once

#include <cstdio>
#include <string>

namespace kyrno {

// A number printed with a fixed-point printf format ("%8.3f", "%5.1f") and the given decimal
// separator in place of the point.
inline std::string formatDecimal(const char* format, double value, char decimalSeparator) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    std::string result = text;
    const auto point = result.find('.');
    if (point != std::string::npos) result[point] = decimalSeparator;
    return result;
}

}  // namespace kyrno
