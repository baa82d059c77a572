#pragma once

#include <cstdint>
#include <span>
#include <string_view>

// The section of our own executables that holds their version resource. A macro, because the
// section attribute that places the resource there takes only a literal.
#define KYRNO_VERSION_SECTION ".kyrno_version"

namespace kyrno {

inline constexpr std::string_view kVersionSectionName = KYRNO_VERSION_SECTION;

// The contents of the version section of a little-endian ELF file (32 or 64 bits), found by name
// in its section headers.
// Raises ENoVerInfoError when the file has no such section or its headers are damaged;
// EVerInfoError "Cannot obtain version info." when the section's bytes lie outside the file.
std::span<const std::uint8_t> findElfVersionSection(std::span<const std::uint8_t> image);

}  // namespace kyrno
