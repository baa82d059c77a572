/*
 * Finds one named section in an ELF image and returns a view into the caller's bytes, not a copy.
 * The identification bytes choose a 32-bit or 64-bit layout, SectionTable uses it to read headers
 * on demand, and nameIs compares each candidate's name within the name table. The first section
 * that matches in both type and name wins.
 */
#include "ElfVersionSection.h"

#include "CheckedBytes.h"
#include "VerInfoErrors.h"

namespace kyrno {

namespace {

constexpr std::uint8_t kClass32 = 1;
constexpr std::uint8_t kClass64 = 2;
constexpr std::uint8_t kLittleEndian = 1;
constexpr std::uint32_t kSectionWithContents = 1;  // SHT_PROGBITS

// Where the fields sit in the two widths of the format.
struct Layout {
    bool wide;
    std::uint32_t sectionTableOffset;
    std::uint32_t sectionHeaderSize;
    std::uint32_t sectionCount;
    std::uint32_t nameTableIndex;
    std::uint32_t sectionOffset;
    std::uint32_t sectionSize;
};

// The five field positions count from the start of the file, the last two from the start of a
// section header.
constexpr Layout kLayout32{false, 0x20, 0x2E, 0x30, 0x32, 16, 20};
constexpr Layout kLayout64{true, 0x28, 0x3A, 0x3C, 0x3E, 24, 32};

struct SectionHeader {
    std::uint32_t name;
    std::uint32_t type;
    std::uint64_t offset;
    std::uint64_t size;
};

class SectionTable {
public:
    SectionTable(const CheckedBytes& file, const Layout& layout) : file_(file), layout_(layout) {
        table_ = address(layout.sectionTableOffset);
        if (table_ > file.size()) noVersionInfo();
        entrySize_ = file.u16(layout.sectionHeaderSize);
        count_ = file.u16(layout.sectionCount);
        // A header must reach to the end of its size field, the last one read here: 20 + 4 = 24
        // bytes in the 32-bit layout, 32 + 8 = 40 in the 64-bit one.
        if (entrySize_ < layout.sectionSize + (layout.wide ? 8 : 4)) noVersionInfo();
    }

    std::uint32_t count() const { return count_; }

    SectionHeader at(std::uint32_t index) const {
        // The constructor keeps table_ within the file size and the product is computed in 64
        // bits, so the sum cannot wrap; CheckedBytes then rejects a header past the end.
        const std::uint64_t header = table_ + std::uint64_t{index} * entrySize_;
        return {file_.u32(header), file_.u32(header + 4), address(header + layout_.sectionOffset),
                address(header + layout_.sectionSize)};
    }

private:
    std::uint64_t address(std::uint64_t offset) const {
        return layout_.wide ? file_.u64(offset) : file_.u32(offset);
    }

    const CheckedBytes& file_;
    const Layout& layout_;
    std::uint64_t table_;
    std::uint32_t entrySize_;
    std::uint32_t count_;
};

// Whether the NUL-terminated name at `offset` in the name table is `wanted`.
bool nameIs(const CheckedBytes& file, const SectionHeader& names, std::uint32_t offset,
            std::string_view wanted) {
    // Both tests guard the arithmetic below: the first keeps the sum from wrapping, the second
    // keeps the subtraction from going below zero.
    if (names.offset > file.size() || offset >= names.size) return false;
    const auto available = file.slice(names.offset + offset, names.size - offset);
    // The terminator is tested as well, so a longer name that merely starts with the wanted one
    // does not match. The 14 characters of ".kyrno_version" need at least 15 bytes here.
    return available.size() > wanted.size() && available[wanted.size()] == 0 &&
           std::string_view(reinterpret_cast<const char*>(available.data()), wanted.size()) ==
               wanted;
}

}  // namespace

std::span<const std::uint8_t> findElfVersionSection(std::span<const std::uint8_t> image) {
    const CheckedBytes file(image, noVersionInfo);
    if (file.u32(0) != 0x464C457F) noVersionInfo();  // "\x7F" "ELF"
    const std::uint8_t widthClass = file.slice(4, 1)[0];
    if (file.slice(5, 1)[0] != kLittleEndian) noVersionInfo();
    if (widthClass != kClass32 && widthClass != kClass64) noVersionInfo();
    const Layout& layout = widthClass == kClass64 ? kLayout64 : kLayout32;

    const SectionTable sections(file, layout);
    const std::uint32_t nameTableIndex = file.u16(layout.nameTableIndex);
    if (nameTableIndex >= sections.count()) noVersionInfo();
    const SectionHeader names = sections.at(nameTableIndex);
    for (std::uint32_t index = 0; index < sections.count(); ++index) {
        const SectionHeader section = sections.at(index);
        if (section.type != kSectionWithContents) continue;
        if (!nameIs(file, names, section.name, kVersionSectionName)) continue;
        // A second reader over the same bytes, because contents outside the file raise a different
        // error from damaged headers.
        return CheckedBytes(image, EVerInfoError::cannotObtain).slice(section.offset, section.size);
    }
    noVersionInfo();
}

}  // namespace kyrno
