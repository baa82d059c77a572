// Damaged executables: every cut and every broken offset or length gives one of the reader's
// errors, never a crash or a read outside the file. Each input sits in an allocation of its exact
// size, so the sanitizer build sees any read past its end.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string_view>

#include "ExecutableFiles.h"
#include "ReaderOutcome.h"
#include "VersionBlocks.h"

namespace kyrno::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Reads little-endian: bytes 78 56 34 12 give 0x12345678. The top byte is made unsigned before its
// shift, since a byte of 0x80 or more shifted by 24 would not fit in an int. Reading past the end
// throws std::out_of_range through at().
std::uint32_t get32(const Bytes& bytes, std::size_t at) {
    return bytes.at(at) | bytes.at(at + 1) << 8 | bytes.at(at + 2) << 16 |
           static_cast<std::uint32_t>(bytes.at(at + 3)) << 24;
}

std::uint16_t get16(const Bytes& bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes.at(at) | bytes.at(at + 1) << 8);
}

// Stores the low byte first, the order get16 reads. put32 and put64 are built on this, so they
// share that order and the bounds check of at().
void put16(Bytes& bytes, std::size_t at, std::uint16_t value) {
    bytes.at(at) = static_cast<std::uint8_t>(value);
    bytes.at(at + 1) = static_cast<std::uint8_t>(value >> 8);
}

void put32(Bytes& bytes, std::size_t at, std::uint32_t value) {
    put16(bytes, at, static_cast<std::uint16_t>(value));
    put16(bytes, at + 2, static_cast<std::uint16_t>(value >> 16));
}

// The low half goes first, so the value 1 becomes 01 followed by seven zero bytes.
void put64(Bytes& bytes, std::size_t at, std::uint64_t value) {
    put32(bytes, at, static_cast<std::uint32_t>(value));
    put32(bytes, at + 4, static_cast<std::uint32_t>(value >> 32));
}

// Each prefix reads whole or fails with one of the errors of a file that ends too soon.
void expectEveryCutFailsCleanly(const Bytes& whole, const std::string& readWhole) {
    // The uncut input must read correctly first; otherwise failures of its prefixes would prove
    // nothing about cutting.
    ASSERT_EQ(readOutcome(whole), readWhole);
    for (std::size_t length = 0; length < whole.size(); ++length) {
        const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
        const std::string outcome = readOutcome(cut);
        // A prefix may still read whole, because the last bytes of a file need not belong to
        // anything the reader uses. Errors about language or fixed info are not accepted: a cut
        // must not pass for a complete resource that lacks a part.
        EXPECT_TRUE(outcome == kNoVersionInfo || outcome == kCannotObtain || outcome == readWhole)
            << "cut at " << length << ": " << outcome;
    }
}

// One kind of damage: apply edits the bytes in place, and outcome is the exact text readOutcome
// must then give.
struct Patch {
    const char* name;
    std::function<void(Bytes&)> apply;
    std::string outcome;
};

void expectPatches(const Bytes& whole, const std::vector<Patch>& patches) {
    for (const Patch& patch : patches) {
        SCOPED_TRACE(patch.name);
        // Every patch starts from a fresh copy, so damage does not add up and offsets measured on
        // the intact image stay right.
        Bytes damaged = whole;
        patch.apply(damaged);
        EXPECT_EQ(readOutcome(damaged), patch.outcome);
    }
}

// Where the parts of one of our small PE images lie, read from its headers. The images hold one
// resource, so each directory table has one entry.
struct PeLayout {
    // Follows the headers down to the version resource. The order of the assignments matters, as
    // each position is computed from earlier ones. The image must be undamaged, and its first
    // section must be the one with the resources, because the first section header is taken
    // without looking at its name.
    explicit PeLayout(const Bytes& image) {
        peHeader = get32(image, 0x3C);
        // The PE signature takes 4 bytes and the COFF header 20, so the optional header starts 24
        // bytes on.
        const std::size_t optionalHeader = peHeader + 24;
        const bool wide = get16(image, optionalHeader) == 0x20B;
        // The data directories start 112 bytes into a PE32+ optional header and 96 into a PE32
        // one. Entries are 8 bytes and the resource directory is the third, hence 16 more.
        resourceDirectoryEntry = optionalHeader + (wide ? 112 : 96) + 16;
        // Section headers follow the optional header, whose size varies and is stored in the COFF
        // header.
        sectionHeader = optionalHeader + get16(image, peHeader + 20);
        sectionAddress = get32(image, sectionHeader + 12);
        root = get32(image, sectionHeader + 20);
        // A directory table has a 16-byte header, then entries of a 4-byte id and a 4-byte offset,
        // so the first offset is at 20. Its high bit marks a subdirectory and is masked off:
        // 0x80000018 means root + 0x18.
        names = root + (get32(image, root + 20) & 0x7FFFFFFF);
        languages = root + (get32(image, names + 20) & 0x7FFFFFFF);
        // No mask here: the third level leads to a data entry, whose offset has the high bit
        // clear.
        dataEntry = root + get32(image, languages + 20);
        // The data entry holds an address in the loaded image, unlike the offsets above, which
        // count from root. An address of 0x1058 in a section loaded at 0x1000 lies 0x58 bytes past
        // root.
        resource = root + (get32(image, dataEntry) - sectionAddress);
    }

    std::size_t peHeader;
    std::size_t resourceDirectoryEntry;
    std::size_t sectionHeader;
    std::uint32_t sectionAddress;
    std::size_t root;
    std::size_t names;
    std::size_t languages;
    std::size_t dataEntry;
    std::size_t resource;
};

class DamagedPeTest : public ::testing::TestWithParam<PeKind> {
protected:
    // The table name 040904B0 and the translation must agree: 0x4B0 is 1200. If they differed, the
    // product name would not be found and the intact image would not read as "Sound".
    Bytes validImage() {
        const QString script =
            "1 VERSIONINFO\nFILEVERSION 1,2,3,4\nBEGIN\n"
            "  BLOCK \"StringFileInfo\"\n  BEGIN\n    BLOCK \"040904B0\"\n    BEGIN\n"
            "      VALUE \"ProductName\", \"Sound\"\n    END\n  END\n"
            "  BLOCK \"VarFileInfo\"\n  BEGIN\n    VALUE \"Translation\", 0x409, 1200\n  END\n"
            "END\n";
        return readBytes(files_.peFromScript("valid", script, GetParam()));
    }

    ExecutableFiles files_;
};

TEST_P(DamagedPeTest, EveryCutFailsCleanly) {
    expectEveryCutFailsCleanly(validImage(), "read: Sound");
}

TEST_P(DamagedPeTest, BrokenOffsetsAndLengthsAreErrors) {
    const Bytes image = validImage();
    const PeLayout at(image);
    // Patches that redirect a directory entry keep this bit set, so that the offset is what is
    // wrong and not the kind of entry.
    constexpr std::uint32_t subdirectory = 0x80000000;
    // The expected error tells how far the search gets. Damage to the headers or the directory
    // tree, or a data size of zero, means no version resource is found; a data entry that is found
    // but whose address, size or inner length does not fit gives kCannotObtain.
    expectPatches(
        image,
        {
            {"PE header beyond the file", [](Bytes& b) { put32(b, 0x3C, 0xFFFFFFF0); },
             kNoVersionInfo},
            {"more sections than a loader takes",
             [&](Bytes& b) { put16(b, at.peHeader + 6, 0xFFFF); }, kNoVersionInfo},
            {"section table beyond the file", [&](Bytes& b) { put16(b, at.peHeader + 20, 0xFFF0); },
             kNoVersionInfo},
            {"section contents beyond the file",
             [&](Bytes& b) { put32(b, at.sectionHeader + 20, 0x7FFFFFF0); }, kNoVersionInfo},
            {"resource directory outside every section",
             [&](Bytes& b) { put32(b, at.resourceDirectoryEntry, 0x7FFF0000); }, kNoVersionInfo},
            {"entry counts beyond the section", [&](Bytes& b) { put16(b, at.root + 12, 0xFFFF); },
             kNoVersionInfo},
            {"subdirectory beyond the section",
             [&](Bytes& b) { put32(b, at.root + 20, subdirectory | 0x00FFFF00); }, kNoVersionInfo},
            {"names pointing back at the root",
             [&](Bytes& b) { put32(b, at.names + 20, subdirectory); }, kNoVersionInfo},
            {"languages pointing at themselves",
             [&](Bytes& b) {
                 // Offsets count from root, so this makes the table its own child. The entry is a
                 // directory where data is due, and following it without a depth limit would never
                 // end.
                 put32(b, at.languages + 20,
                       subdirectory | static_cast<std::uint32_t>(at.languages - at.root));
             },
             kNoVersionInfo},
            {"types naming data instead of a directory",
             [&](Bytes& b) {
                 // The high bit is left clear, so the first level claims to be data although two
                 // more directory levels should follow.
                 put32(b, at.root + 20, static_cast<std::uint32_t>(at.dataEntry - at.root));
             },
             kNoVersionInfo},
            {"data of size zero", [&](Bytes& b) { put32(b, at.dataEntry + 4, 0); }, kNoVersionInfo},
            {"data beyond its section",
             [&](Bytes& b) { put32(b, at.dataEntry, at.sectionAddress + 0x1F0); }, kCannotObtain},
            {"data longer than its section",
             [&](Bytes& b) { put32(b, at.dataEntry + 4, 0xFFFFFFF0); }, kCannotObtain},
            {"resource longer than its data", [&](Bytes& b) { put16(b, at.resource, 0xFFF0); },
             kCannotObtain},
        });
}

INSTANTIATE_TEST_SUITE_P(BothWidths, DamagedPeTest,
                         ::testing::Values(PeKind::Pe32, PeKind::Pe32Plus), [](const auto& info) {
                             return info.param == PeKind::Pe32 ? "Pe32" : "Pe32Plus";
                         });

// Field places of the ELF header and section headers, for the two widths.
struct ElfFields {
    bool wide;
    // The first three are offsets from the start of the file, the last two from the start of a
    // section header. The section count has no field of its own, since it directly follows
    // entrySize in both widths.
    std::size_t sectionTable, entrySize, nameTableIndex, sectionOffset, sectionSize;
};

class DamagedElfTest : public ::testing::TestWithParam<bool> {
protected:
    // The widths differ because addresses and offsets take 8 bytes in ELF64 and 4 in ELF32, which
    // moves every field after the first of them.
    DamagedElfTest()
        : fields_(GetParam() ? ElfFields{true, 0x28, 0x3A, 0x3E, 24, 32}
                             : ElfFields{false, 0x20, 0x2E, 0x32, 16, 20}) {}

    Bytes elfWithSection(const QString& section) {
        const Bytes resource = bytesOf(versionResource(fixedInfoBytes({}), u"040904E4",
                                                       {textBlock(u"ProductName", u"Sound")}));
        return readBytes(files_.elfWithSection("object", resource, section, GetParam()));
    }

    // The files are small: the offset fits in its low 32 bits in both widths.
    std::size_t sectionTable(const Bytes& image) const {
        return get32(image, fields_.sectionTable);
    }

    // The header of the section named `name`, found through the section-name table.
    std::size_t sectionHeader(const Bytes& image, std::string_view name) const {
        const std::size_t table = sectionTable(image);
        const std::size_t entrySize = get16(image, fields_.entrySize);
        // The count is the 16-bit field right after the entry size.
        const std::size_t count = get16(image, fields_.entrySize + 2);
        // The name table is itself a section: its index picks a header, and that header's offset
        // field says where the names lie in the file.
        const std::size_t names =
            get32(image,
                  table + get16(image, fields_.nameTableIndex) * entrySize + fields_.sectionOffset);
        for (std::size_t index = 0; index < count; ++index) {
            const std::size_t header = table + index * entrySize;
            const auto* text = reinterpret_cast<const char*>(image.data() + names);
            // A section header begins with the offset of its name in the name table, where names
            // end in a zero byte. The text is read through a plain pointer without bounds checks,
            // so pass an undamaged image.
            if (std::string_view(text + get32(image, header)) == name) return header;
        }
        throw std::runtime_error("no section " + std::string(name));
    }

    void putAddress(Bytes& image, std::size_t at, std::uint64_t value) const {
        // Writing 8 bytes into an ELF32 header would also overwrite the next field: the section
        // size at 20 directly follows the offset at 16.
        if (fields_.wide) {
            put64(image, at, value);
        } else {
            put32(image, at, static_cast<std::uint32_t>(value));
        }
    }

    ElfFields fields_;
    ExecutableFiles files_;
};

TEST_P(DamagedElfTest, EveryCutFailsCleanly) {
    expectEveryCutFailsCleanly(elfWithSection(".kyrno_version"), "read: Sound");
}

TEST_P(DamagedElfTest, BrokenOffsetsAndLengthsAreErrors) {
    const Bytes image = elfWithSection(".kyrno_version");
    const std::size_t version = sectionHeader(image, ".kyrno_version");
    // Close to the top of the width, so that adding a length can wrap round: 0xFFFFFF00 + 0x200 is
    // 0x100 in 32 bits and would seem to lie inside the file.
    const std::uint64_t huge = fields_.wide ? 0xFFFFFFFFFFFFFF00 : 0xFFFFFF00;
    // Damage that keeps the section from being found gives kNoVersionInfo; once it is found, a bad
    // offset or size gives kCannotObtain. In the big-endian case, byte 5 of the ELF identification
    // holds the byte order, and 2 stands for big-endian.
    expectPatches(
        image,
        {
            {"section headers beyond the file",
             [&](Bytes& b) { putAddress(b, fields_.sectionTable, huge); }, kNoVersionInfo},
            {"section headers smaller than a section header",
             [&](Bytes& b) { put16(b, fields_.entrySize, 8); }, kNoVersionInfo},
            {"name table index past the headers",
             [&](Bytes& b) { put16(b, fields_.nameTableIndex, 0xFFF0); }, kNoVersionInfo},
            {"section name beyond the name table", [&](Bytes& b) { put32(b, version, 0xFFFF); },
             kNoVersionInfo},
            {"big-endian", [](Bytes& b) { b.at(5) = 2; }, kNoVersionInfo},
            {"section contents beyond the file",
             [&](Bytes& b) { putAddress(b, version + fields_.sectionOffset, huge); },
             kCannotObtain},
            {"section longer than the file",
             [&](Bytes& b) { putAddress(b, version + fields_.sectionSize, huge); }, kCannotObtain},
        });
}

// The file is a sound ELF object with a complete resource inside, so this shows that the section's
// name decides and not its contents.
TEST_P(DamagedElfTest, WithoutTheVersionSectionThereIsNoVersionInfo) {
    EXPECT_EQ(readOutcome(elfWithSection(".rodata")), kNoVersionInfo);
}

INSTANTIATE_TEST_SUITE_P(BothWidths, DamagedElfTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Elf64" : "Elf32"; });

}  // namespace
}  // namespace kyrno::test
