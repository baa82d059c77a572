// Feeds arbitrary bytes to the Modbus reply assembler, all at once and byte by byte: both must
// give the same receipts, every accepted reply must be a whole, well-checked frame, and the
// unfinished reply kept must stay within the longest reply.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "ModbusRtu.h"

namespace {

using kyrno::modbus::Receipt;

bool same(const Receipt& a, const Receipt& b) {
    return a.status == b.status && a.value == b.value && a.exceptionCode == b.exceptionCode &&
           a.frame == b.frame;
}

void checkAccepted(const Receipt& receipt, std::uint8_t address) {
    const std::string_view frame = receipt.frame;
    if (frame.size() < kyrno::modbus::kExceptionReplySize) std::abort();
    if (frame.size() > kyrno::modbus::kMaxReplySize) std::abort();
    if (!receipt.ok()) return;
    const std::uint16_t crc = kyrno::modbus::ModbusCRC(frame.substr(0, frame.size() - 2));
    const auto low = static_cast<std::uint8_t>(frame[frame.size() - 2]);
    const auto high = static_cast<std::uint8_t>(frame[frame.size() - 1]);
    if (low != (crc & 0xFF) || high != (crc >> 8)) std::abort();
    if (static_cast<std::uint8_t>(frame[0]) != address) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t address = data[0];
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

    kyrno::modbus::ReplyAssembler whole(address);
    const std::vector<Receipt> atOnce = whole.feed(bytes);

    kyrno::modbus::ReplyAssembler single(address);
    std::size_t next = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        for (const Receipt& receipt : single.feed(bytes.substr(i, 1))) {
            if (next >= atOnce.size() || !same(receipt, atOnce[next])) std::abort();
            checkAccepted(receipt, address);
            ++next;
        }
        if (single.pendingBytes() >= kyrno::modbus::kMaxReplySize) std::abort();
    }
    if (next != atOnce.size() || single.pendingBytes() != whole.pendingBytes()) std::abort();
    return 0;
}
