#include "VersionResource.h"

#include <algorithm>

#include "CheckedBytes.h"
#include "VerInfoErrors.h"

namespace kyrno {

namespace {

// Length, value length and type, each 16 bits.
constexpr std::uint64_t kHeaderSize = 6;
// The root, "StringFileInfo", a string table, a string: a resource nests no deeper.
constexpr int kMaxDepth = 4;
constexpr std::uint16_t kTextType = 1;

std::uint64_t alignedTo4(std::uint64_t offset) {
    return (offset + 3) & ~std::uint64_t{3};
}

// Reads the block at `start`, which must end by `limit`. Offsets count from the resource's
// start, which lies on a 4-byte boundary, as the format's alignment does.
VersionBlock parseBlock(const CheckedBytes& bytes, std::uint64_t start, std::uint64_t limit,
                        int depth) {
    if (depth >= kMaxDepth) EVerInfoError::cannotObtain();
    const std::uint16_t length = bytes.u16(start);
    const std::uint16_t valueLength = bytes.u16(start + 2);
    if (length < kHeaderSize || length > limit - start) EVerInfoError::cannotObtain();
    const std::uint64_t end = start + length;

    VersionBlock block;
    block.text = bytes.u16(start + 4) == kTextType;
    std::uint64_t offset = start + kHeaderSize;
    for (;; offset += 2) {
        if (offset + 2 > end) EVerInfoError::cannotObtain();  // a key without its NUL
        const std::uint16_t unit = bytes.u16(offset);
        if (unit == 0) break;
        block.key.push_back(static_cast<char16_t>(unit));
    }
    const std::uint64_t valueStart = std::min(alignedTo4(offset + 2), end);
    std::uint64_t valueSize = block.text ? std::uint64_t{valueLength} * 2 : valueLength;
    if (valueSize > end - valueStart) {
        // Some resource compilers count text lengths in bytes; the text still ends with its block.
        if (!block.text) EVerInfoError::cannotObtain();
        valueSize = end - valueStart;
    }
    const auto value = bytes.slice(valueStart, valueSize);
    block.value.assign(value.begin(), value.end());

    for (std::uint64_t child = alignedTo4(valueStart + valueSize); child < end;) {
        block.children.push_back(parseBlock(bytes, child, end, depth + 1));
        child = alignedTo4(child + bytes.u16(child));
    }
    return block;
}

bool sameKey(std::u16string_view left, std::u16string_view right) {
    const auto folded = [](char16_t unit) {
        return unit >= u'a' && unit <= u'z' ? static_cast<char16_t>(unit - u'a' + u'A') : unit;
    };
    return std::ranges::equal(left, right, {}, folded, folded);
}

}  // namespace

VersionBlock parseVersionResource(std::span<const std::uint8_t> bytes) {
    const CheckedBytes checked(bytes, EVerInfoError::cannotObtain);
    return parseBlock(checked, 0, checked.size(), 0);
}

const VersionBlock* findSubBlock(const VersionBlock& root, std::u16string_view path) {
    const VersionBlock* block = &root;
    while (!path.empty()) {
        const std::size_t separator = path.find(u'\\');
        const std::u16string_view key = path.substr(0, separator);
        path = separator == path.npos ? std::u16string_view() : path.substr(separator + 1);
        if (key.empty()) continue;
        const auto found = std::ranges::find_if(
            block->children, [key](const VersionBlock& child) { return sameKey(child.key, key); });
        if (found == block->children.end()) return nullptr;
        block = &*found;
    }
    return block;
}

std::u16string textOf(const VersionBlock& block) {
    std::u16string text;
    for (std::size_t index = 0; index + 1 < block.value.size(); index += 2) {
        const auto unit = static_cast<char16_t>(block.value[index] | block.value[index + 1] << 8);
        if (unit == 0) break;
        text.push_back(unit);
    }
    return text;
}

}  // namespace kyrno
