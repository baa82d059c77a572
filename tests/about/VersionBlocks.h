/*
 * Builds version-resource bytes from a tree of Block values, so a test can state a layout,
 * including a false one, and get exactly those bytes. The small helpers turn texts and 32-bit
 * words into value bytes, versionResource assembles the usual tree from them, and bytesOf flattens
 * it through the recursive appendBlock. Lengths are worked out during flattening unless a block
 * carries its own, so a test can alter a finished tree and the other headers still fit the result.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "FixedFileInfo.h"

namespace kyrno::test {

// Version-resource blocks made by hand, for layouts no resource compiler writes: damaged ones,
// and ones that lack a part.
struct Block {
    std::u16string key;
    // Decides both the type word in the header and the unit of the value length: UTF-16 units for
    // text, bytes for binary.
    bool text = false;
    std::vector<std::uint8_t> value;
    std::vector<Block> children;
    // What the header says, when it should not be the truth.
    std::optional<std::uint16_t> length;
    // An override changes only the number written in the header; the value's bytes are still laid
    // out in full.
    std::optional<std::uint16_t> valueLength;
};

// Low byte first, so u"A" gives 41 00, then 00 00 for the NUL. The view's own length rules, so a
// NUL inside the text is kept.
inline std::vector<std::uint8_t> utf16Bytes(std::u16string_view text, bool withNul = true) {
    std::vector<std::uint8_t> bytes;
    for (const char16_t unit : text) {
        bytes.push_back(static_cast<std::uint8_t>(unit));
        bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    if (withNul) bytes.insert(bytes.end(), {0, 0});
    return bytes;
}

inline Block textBlock(std::u16string key, std::u16string_view value) {
    return {std::move(key), true, utf16Bytes(value), {}, {}, {}};
}

// Little-endian: 0x04E40409 becomes 09 04 E4 04, that is language 0x0409 followed by code page
// 0x04E4, the same pair the table key 040904E4 spells out.
inline std::vector<std::uint8_t> words(std::initializer_list<std::uint32_t> values) {
    std::vector<std::uint8_t> bytes;
    for (const std::uint32_t value : values) {
        for (int shift = 0; shift < 32; shift += 8) {
            bytes.push_back(static_cast<std::uint8_t>(value >> shift));
        }
    }
    return bytes;
}

inline std::vector<std::uint8_t> fixedInfoBytes(const FixedFileInfo& fixed) {
    return words({kFixedFileInfoSignature, kFixedFileInfoStructureVersion, fixed.fileVersionMs,
                  fixed.fileVersionLs, fixed.productVersionMs, fixed.productVersionLs,
                  fixed.fileFlagsMask, fixed.fileFlags, fixed.fileOs, fixed.fileType,
                  fixed.fileSubtype, fixed.fileDateMs, fixed.fileDateLs});
}

// A whole resource: the root with `fixed` as its value, one string table and a translation.
inline Block versionResource(std::vector<std::uint8_t> fixed, std::u16string table,
                             std::vector<Block> strings,
                             std::vector<std::uint8_t> translation = words({0x04E40409})) {
    Block tableBlock{std::move(table), true, {}, std::move(strings), {}, {}};
    Block stringFileInfo{u"StringFileInfo", true, {}, {std::move(tableBlock)}, {}, {}};
    Block translationBlock{u"Translation", false, std::move(translation), {}, {}, {}};
    Block varFileInfo{u"VarFileInfo", true, {}, {std::move(translationBlock)}, {}, {}};
    // Tests reach into this tree by index, so the order matters: children[0] holds the strings and
    // children[1] the translation.
    return {u"VS_VERSION_INFO", false, std::move(fixed), {stringFileInfo, varFileInfo}, {}, {}};
}

// Lays the block out as the format does: each block and each value on a 4-byte boundary.
inline void appendBlock(std::vector<std::uint8_t>& out, const Block& block) {
    const auto align = [&out] { out.resize((out.size() + 3) & ~std::size_t{3}); };
    // Takes an offset rather than a pointer, because the vector may reallocate while it grows.
    const auto put16 = [&out](std::size_t at, std::uint16_t value) {
        out[at] = static_cast<std::uint8_t>(value);
        out[at + 1] = static_cast<std::uint8_t>(value >> 8);
    };
    align();
    const std::size_t start = out.size();
    out.resize(start + 6);
    const auto valueUnits = block.text ? block.value.size() / 2 : block.value.size();
    put16(start + 2, block.valueLength.value_or(static_cast<std::uint16_t>(valueUnits)));
    put16(start + 4, block.text ? 1 : 0);
    const auto key = utf16Bytes(block.key);
    out.insert(out.end(), key.begin(), key.end());
    align();
    out.insert(out.end(), block.value.begin(), block.value.end());
    for (const Block& child : block.children) appendBlock(out, child);
    // Written last, since the total is known only once the children are in. It counts the padding
    // between children but not any after the last one, which the next block's align adds.
    put16(start, block.length.value_or(static_cast<std::uint16_t>(out.size() - start)));
}

inline std::vector<std::uint8_t> bytesOf(const Block& block) {
    std::vector<std::uint8_t> out;
    appendBlock(out, block);
    return out;
}

}  // namespace kyrno::test
