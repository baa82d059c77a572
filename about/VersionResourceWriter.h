#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "FixedFileInfo.h"

namespace kyrno {

// Writes a version resource at compile time, laid out as a Windows resource compiler lays it out
// (blocks on 4-byte boundaries, each length without the padding after it, text lengths in
// UTF-16 units with the NUL), so our executables carry what a Windows one would.

struct VersionString {
    std::u16string_view key;
    std::u16string_view value;
};

struct VersionResourceContent {
    FixedFileInfo fixed;
    std::uint16_t language = 0;
    std::uint16_t codePage = 0;
    // Written in this order into the one string table of the language and code page.
    std::span<const VersionString> strings;
};

template <std::size_t Capacity>
class VersionResourceWriter {
    // Block lengths are 16 bits.
    static_assert(Capacity <= 0xFFFF);

public:
    constexpr explicit VersionResourceWriter(const VersionResourceContent& content) {
        const std::size_t root = open(u"VS_VERSION_INFO", kFixedFileInfoSize, kBinary);
        writeFixed(content.fixed);

        const std::size_t stringFileInfo = open(u"StringFileInfo", 0, kText);
        const std::size_t table = open(tableName(content.language, content.codePage), 0, kText);
        for (const VersionString& string : content.strings) {
            const std::size_t entry = open(string.key, string.value.size() + 1, kText);
            text(string.value);
            close(entry);
        }
        close(table);
        close(stringFileInfo);

        const std::size_t varFileInfo = open(u"VarFileInfo", 0, kText);
        const std::size_t translation = open(u"Translation", 4, kBinary);
        u16(content.language);
        u16(content.codePage);
        close(translation);
        close(varFileInfo);
        close(root);
    }

    constexpr std::size_t size() const { return size_; }

    // The resource in an array of its exact size, `Size` being size().
    template <std::size_t Size>
    constexpr std::array<std::uint8_t, Size> bytes() const {
        static_assert(Size <= Capacity);
        std::array<std::uint8_t, Size> result{};
        for (std::size_t index = 0; index < Size; ++index) result[index] = bytes_[index];
        return result;
    }

private:
    static constexpr std::uint16_t kBinary = 0;
    static constexpr std::uint16_t kText = 1;

    // "040904B0": language and code page as four upper-case hexadecimal digits each.
    struct TableName {
        char16_t digits[8];
        constexpr operator std::u16string_view() const { return {digits, 8}; }
    };

    static constexpr TableName tableName(std::uint16_t language, std::uint16_t codePage) {
        TableName name{};
        const std::uint32_t both = std::uint32_t{language} << 16 | codePage;
        for (int digit = 0; digit < 8; ++digit) {
            name.digits[digit] = u"0123456789ABCDEF"[both >> (28 - 4 * digit) & 0xF];
        }
        return name;
    }

    constexpr void writeFixed(const FixedFileInfo& fixed) {
        for (const std::uint32_t word :
             {kFixedFileInfoSignature, kFixedFileInfoStructureVersion, fixed.fileVersionMs,
              fixed.fileVersionLs, fixed.productVersionMs, fixed.productVersionLs,
              fixed.fileFlagsMask, fixed.fileFlags, fixed.fileOs, fixed.fileType, fixed.fileSubtype,
              fixed.fileDateMs, fixed.fileDateLs}) {
            u16(static_cast<std::uint16_t>(word));
            u16(static_cast<std::uint16_t>(word >> 16));
        }
    }

    // Starts a block whose length close() fills in: header, key and the padding after the key.
    constexpr std::size_t open(std::u16string_view key, std::size_t valueLength,
                               std::uint16_t type) {
        align();
        const std::size_t start = size_;
        u16(0);
        u16(static_cast<std::uint16_t>(valueLength));
        u16(type);
        text(key);
        align();
        return start;
    }

    constexpr void close(std::size_t start) {
        const std::size_t length = size_ - start;
        bytes_[start] = static_cast<std::uint8_t>(length);
        bytes_[start + 1] = static_cast<std::uint8_t>(length >> 8);
    }

    constexpr void text(std::u16string_view value) {
        for (const char16_t unit : value) u16(unit);
        u16(0);
    }

    constexpr void align() {
        while (size_ % 4 != 0) byte(0);
    }

    constexpr void u16(std::uint16_t value) {
        byte(static_cast<std::uint8_t>(value));
        byte(static_cast<std::uint8_t>(value >> 8));
    }

    // Past the capacity this is not a constant expression, so the build stops there.
    constexpr void byte(std::uint8_t value) { bytes_.at(size_++) = value; }

    std::array<std::uint8_t, Capacity> bytes_{};
    std::size_t size_ = 0;
};

}  // namespace kyrno
