#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

namespace kyrno {

// Little-endian reads from bytes that came from outside. Every read is checked against the end
// (offsets are 64 bits, so no sum of file fields can wrap); one that does not fit calls `fail`,
// which raises the caller's error.
class CheckedBytes {
public:
    using Fail = void (*)();

    CheckedBytes(std::span<const std::uint8_t> bytes, Fail fail) : bytes_(bytes), fail_(fail) {}

    std::uint64_t size() const { return bytes_.size(); }

    std::uint16_t u16(std::uint64_t offset) const {
        const auto bytes = slice(offset, 2);
        return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
    }

    std::uint32_t u32(std::uint64_t offset) const {
        return u16(offset) | static_cast<std::uint32_t>(u16(offset + 2)) << 16;
    }

    std::uint64_t u64(std::uint64_t offset) const {
        return u32(offset) | static_cast<std::uint64_t>(u32(offset + 4)) << 32;
    }

    std::span<const std::uint8_t> slice(std::uint64_t offset, std::uint64_t length) const {
        if (offset > bytes_.size() || length > bytes_.size() - offset) {
            fail_();
            // `fail` must raise; this stops a read past the end if it ever returns.
            std::abort();
        }
        return bytes_.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(length));
    }

private:
    std::span<const std::uint8_t> bytes_;
    Fail fail_;
};

}  // namespace kyrno
