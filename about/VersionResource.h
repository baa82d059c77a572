#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kyrno {

// One block of a version resource (VS_VERSIONINFO and the blocks inside it): a key, a value and
// the blocks it holds.
struct VersionBlock {
    std::u16string key;
    // The value is UTF-16 text (a string of a string table), not binary data.
    bool text = false;
    std::vector<std::uint8_t> value;
    std::vector<VersionBlock> children;
};

// Reads the tree of a version resource. The root's own length says where it ends; bytes after
// it are ignored. Raises EVerInfoError "Cannot obtain version info." when a block's lengths do
// not fit inside its parent or the tree is deeper than a version resource is.
VersionBlock parseVersionResource(std::span<const std::uint8_t> bytes);

// The block a sub-block path names: "\" is the root, "\StringFileInfo\040904E4\ProductName" a
// string. Keys match without regard to ASCII case. None when the path leads nowhere.
const VersionBlock* findSubBlock(const VersionBlock& root, std::u16string_view path);

// A text value up to its first NUL.
std::u16string textOf(const VersionBlock& block);

}  // namespace kyrno
