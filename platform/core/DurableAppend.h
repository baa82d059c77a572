#pragma once

#include <string>
#include <string_view>

namespace kyrno {

// Appends bytes to a file (made if missing) and waits until the system has them on the disk, so
// a crash or a power cut right after loses nothing already appended. Returns an empty text, or
// why it failed in words for the operator.
std::string appendDurably(const std::string& path, std::string_view bytes);

}  // namespace kyrno
