#include "PeVersionResource.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "CheckedBytes.h"
#include "VerInfoErrors.h"

namespace kyrno {

namespace {

constexpr std::uint32_t kPeSignature = 0x00004550;  // "PE\0\0"
constexpr std::uint16_t kPe32Magic = 0x10B;
constexpr std::uint16_t kPe32PlusMagic = 0x20B;
constexpr std::uint32_t kResourceDirectoryIndex = 2;
constexpr std::uint32_t kRtVersion = 16;
// The loader accepts no more sections than this.
constexpr std::uint32_t kMaxSections = 96;
constexpr std::uint32_t kSectionHeaderSize = 40;
constexpr std::uint32_t kDirectoryHeaderSize = 16;
constexpr std::uint32_t kDirectoryEntrySize = 8;
// In a directory entry: the name is a string, or the target is a subdirectory.
constexpr std::uint32_t kHighBit = 0x80000000;

struct Section {
    std::uint32_t virtualAddress;
    std::uint32_t loadedSize;
    std::uint32_t fileOffset;
};

// The parts of the image that resource addresses (relative to the image base) map into.
class ImageSections {
public:
    ImageSections(const CheckedBytes& file, std::uint64_t tableOffset, std::uint32_t count) {
        if (count > kMaxSections) noVersionInfo();
        sections_.reserve(count);
        for (std::uint32_t index = 0; index < count; ++index) {
            const std::uint64_t header = tableOffset + std::uint64_t{index} * kSectionHeaderSize;
            const std::uint32_t virtualSize = file.u32(header + 8);
            const std::uint32_t rawSize = file.u32(header + 16);
            // Bytes of the file beyond the virtual size are not loaded; some linkers leave the
            // virtual size 0, meaning all of them.
            const std::uint32_t loaded =
                virtualSize == 0 ? rawSize : std::min(virtualSize, rawSize);
            sections_.push_back({file.u32(header + 12), loaded, file.u32(header + 20)});
        }
    }

    // Where `length` bytes at `address` lie in the file, when one section holds them all.
    std::optional<std::uint64_t> fileOffset(std::uint64_t address, std::uint64_t length) const {
        for (const Section& section : sections_) {
            if (address < section.virtualAddress) continue;
            const std::uint64_t inside = address - section.virtualAddress;
            if (inside <= section.loadedSize && length <= section.loadedSize - inside) {
                return section.fileOffset + inside;
            }
        }
        return std::nullopt;
    }

private:
    std::vector<Section> sections_;
};

// The resource directory: a tree of tables whose offsets count from its start.
class ResourceDirectory {
public:
    ResourceDirectory(const CheckedBytes& file, const ImageSections& sections,
                      std::uint32_t rootAddress)
        : file_(file), sections_(sections), root_(rootAddress) {}

    // Offset (from the root) of the subdirectory the entry with this number points to.
    std::uint32_t subdirectoryById(std::uint32_t table, std::uint32_t id) const {
        const std::uint32_t named = u16(table + 12);
        const std::uint32_t numbered = u16(table + 14);
        for (std::uint32_t index = named; index < named + numbered; ++index) {
            const std::uint64_t entry = table + kDirectoryHeaderSize + index * kDirectoryEntrySize;
            if (u32(entry) == id) return subdirectory(entry);
        }
        noVersionInfo();
    }

    std::uint32_t firstSubdirectory(std::uint32_t table) const {
        return subdirectory(firstEntry(table));
    }

    // Offset of the data entry the table's first entry points to.
    std::uint32_t firstDataEntry(std::uint32_t table) const {
        const std::uint32_t target = u32(firstEntry(table) + 4);
        // A subdirectory here would go deeper than the tree has levels (or round in a loop).
        if (target & kHighBit) noVersionInfo();
        return target;
    }

    std::uint32_t u32(std::uint64_t offset) const { return file_.u32(place(offset, 4)); }

private:
    std::uint64_t firstEntry(std::uint32_t table) const {
        if (u16(table + 12) + u16(table + 14) == 0) noVersionInfo();
        return table + kDirectoryHeaderSize;
    }

    std::uint32_t subdirectory(std::uint64_t entry) const {
        const std::uint32_t target = u32(entry + 4);
        if (!(target & kHighBit)) noVersionInfo();
        return target & ~kHighBit;
    }

    std::uint16_t u16(std::uint64_t offset) const { return file_.u16(place(offset, 2)); }

    std::uint64_t place(std::uint64_t offset, std::uint64_t length) const {
        const auto found = sections_.fileOffset(root_ + offset, length);
        if (!found) noVersionInfo();
        return *found;
    }

    const CheckedBytes& file_;
    const ImageSections& sections_;
    std::uint64_t root_;
};

}  // namespace

std::span<const std::uint8_t> findPeVersionResource(std::span<const std::uint8_t> image) {
    const CheckedBytes file(image, noVersionInfo);
    if (file.u16(0) != 0x5A4D) noVersionInfo();  // "MZ"
    const std::uint64_t peHeader = file.u32(0x3C);
    if (file.u32(peHeader) != kPeSignature) noVersionInfo();

    const std::uint64_t coffHeader = peHeader + 4;
    const std::uint16_t sectionCount = file.u16(coffHeader + 2);
    const std::uint16_t optionalHeaderSize = file.u16(coffHeader + 16);
    const std::uint64_t optionalHeader = coffHeader + 20;
    const std::uint16_t magic = file.u16(optionalHeader);
    if (magic != kPe32Magic && magic != kPe32PlusMagic) noVersionInfo();
    // The data directories follow the fields whose width differs between the two kinds.
    const std::uint32_t directories = magic == kPe32Magic ? 96 : 112;
    const std::uint32_t resourceEntry = directories + kResourceDirectoryIndex * 8;
    if (optionalHeaderSize < resourceEntry + 8) noVersionInfo();
    if (file.u32(optionalHeader + directories - 4) <= kResourceDirectoryIndex) noVersionInfo();
    const std::uint32_t resourceAddress = file.u32(optionalHeader + resourceEntry);
    if (resourceAddress == 0) noVersionInfo();

    const ImageSections sections(file, optionalHeader + optionalHeaderSize, sectionCount);
    const ResourceDirectory directory(file, sections, resourceAddress);
    // Three levels: type, name, language. Only the first name and language are read.
    const std::uint32_t names = directory.subdirectoryById(0, kRtVersion);
    const std::uint32_t languages = directory.firstSubdirectory(names);
    const std::uint32_t dataEntry = directory.firstDataEntry(languages);
    const std::uint32_t dataAddress = directory.u32(dataEntry);
    const std::uint32_t dataSize = directory.u32(dataEntry + 4);
    if (dataSize == 0) noVersionInfo();

    const auto dataOffset = sections.fileOffset(dataAddress, dataSize);
    if (!dataOffset) EVerInfoError::cannotObtain();
    return CheckedBytes(image, EVerInfoError::cannotObtain).slice(*dataOffset, dataSize);
}

}  // namespace kyrno
