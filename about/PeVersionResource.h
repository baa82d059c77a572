#pragma once

#include <cstdint>
#include <span>

namespace kyrno {

// The version resource (type RT_VERSION, its first name and language) of a PE32 or PE32+
// executable, found through the resource directory.
// Raises ENoVerInfoError when the file has none, or when its headers or resource directory are
// damaged; EVerInfoError "Cannot obtain version info." when the resource's bytes lie outside the
// file.
std::span<const std::uint8_t> findPeVersionResource(std::span<const std::uint8_t> image);

}  // namespace kyrno
