#pragma once

#include <string>
#include <string_view>

namespace kyrno {

// Writes a file the operator chose as a whole: the old one stays until the new one is complete.
// Throws std::runtime_error ("Unable to write to ...") when it cannot.
void writeWholeFile(const std::string& path, std::string_view text);

}  // namespace kyrno
