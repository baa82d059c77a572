// The program's version resource: written at compile time from the project's version and kept in
// a section of its own, where TVerInfoRes finds it again by reading the executable file.
#include "ElfVersionSection.h"
#include "KyrnoVersion.h"
#include "VersionResourceWriter.h"

namespace {

using namespace kyrno;

constexpr std::uint32_t versionWord(std::uint16_t high, std::uint16_t low) {
    return std::uint32_t{high} << 16 | low;
}

constexpr FixedFileInfo kFixed{
    .fileVersionMs = versionWord(build::kVersionMajor, build::kVersionMinor),
    .fileVersionLs = versionWord(build::kVersionPatch, build::kVersionTweak),
    .productVersionMs = versionWord(build::kVersionMajor, build::kVersionMinor),
    .productVersionLs = versionWord(build::kVersionPatch, build::kVersionTweak),
    .fileFlagsMask = kAllFileFlags,
    // Not made for any of the systems the resource format names: the target reads "Unknown".
    .fileOs = 0,
    .fileType = VFT_APP,
};

constexpr VersionString kStrings[] = {
    {u"CompanyName", u"Kyrno Instruments"},
    {u"FileDescription", u"Kyrno detector front panel"},
    {u"FileVersion", build::kVersionText},
    {u"InternalName", u"kyrno"},
    {u"LegalCopyright", u"Copyright (C) Kyrno Instruments"},
    {u"OriginalFilename", u"kyrno"},
    {u"ProductName", u"Kyrno"},
    {u"ProductVersion", build::kVersionText},
};

// US English, Unicode.
constexpr VersionResourceContent kContent{kFixed, 0x0409, 0x04B0, kStrings};
constexpr VersionResourceWriter<1024> kWriter(kContent);

// Kept although nothing refers to it: it is there to be read from the file.
[[gnu::section(KYRNO_VERSION_SECTION),
  gnu::used]] alignas(4) constexpr auto kVersionResource = kWriter.bytes<kWriter.size()>();

}  // namespace
