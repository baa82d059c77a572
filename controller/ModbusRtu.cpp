/*
 * Builds Modbus RTU requests and recovers replies from a byte stream. The request helpers differ
 * only in function code and data word, and all go through buildRequest, which appends the CRC.
 * Received bytes enter through feed, which runs assemble after each one: replyLength says how many
 * bytes to wait for, check classifies the whole reply, and dropFront removes what was dealt with.
 * The unfinished reply stays in the assembler between calls, so one assembler must see the bytes
 * of a line in order.
 */
#include "ModbusRtu.h"

#include <cstdio>
#include <cstring>

namespace kyrno::modbus {

namespace {

std::uint8_t highByte(std::uint16_t word) {
    return static_cast<std::uint8_t>(word >> 8);
}
std::uint8_t lowByte(std::uint16_t word) {
    return static_cast<std::uint8_t>(word & 0xFF);
}

std::string_view asChars(const std::uint8_t* bytes, std::size_t size) {
    return {reinterpret_cast<const char*>(bytes), size};
}

// The byte count of a reply to a read of one register.
constexpr std::uint8_t kOneRegisterByteCount = 2;

}  // namespace

std::uint16_t ModbusCRC(std::string_view bytes) {
    std::uint16_t crc = 0xFFFF;
    for (const char c : bytes) {
        crc ^= static_cast<std::uint8_t>(c);
        // Least significant bit first, with 0xA001 as the bit-reversed form of the polynomial
        // 0x8005; shifting left or using 0x8005 here would give a different CRC.
        for (int bit = 0; bit < 8; ++bit) {
            const bool carry = (crc & 1) != 0;
            crc >>= 1;
            if (carry) crc ^= 0xA001;
        }
    }
    return crc;
}

RequestFrame buildRequest(std::uint8_t address, std::uint8_t function, std::uint16_t registerNumber,
                          std::uint16_t data) {
    RequestFrame frame{
        address,        function,     highByte(registerNumber), lowByte(registerNumber),
        highByte(data), lowByte(data)};
    // Covers the first six bytes only; the last two are still zero and receive the result, low
    // byte first.
    const std::uint16_t crc = ModbusCRC(asChars(frame.data(), kRequestSize - 2));
    frame[6] = lowByte(crc);
    frame[7] = highByte(crc);
    return frame;
}

RequestFrame readRegisterRequest(std::uint8_t address, std::uint16_t registerNumber) {
    return buildRequest(address, kReadHoldingRegisters, registerNumber, 1);
}

RequestFrame writeRegisterRequest(std::uint8_t address, std::uint16_t registerNumber,
                                  std::uint16_t value) {
    return buildRequest(address, kWriteSingleRegister, registerNumber, value);
}

RequestFrame writeCoilOnRequest(std::uint8_t address, std::uint16_t coil) {
    return buildRequest(address, kWriteSingleCoil, coil, kCoilOn);
}

std::string_view wireBytes(const RequestFrame& frame) {
    return asChars(frame.data(), frame.size());
}

std::string DisplayAsHex(std::string_view message) {
    std::string text;
    text.reserve(message.size() * 3);
    for (const char c : message) {
        char digits[4];
        // Going through an unsigned byte keeps a char such as 0x83 from being sign-extended and
        // printed as FFFFFF83.
        std::snprintf(digits, sizeof digits, "%02X ",
                      static_cast<unsigned>(static_cast<std::uint8_t>(c)));
        text += digits;
    }
    return text;
}

std::size_t replyLength(std::string_view start) {
    if (start.empty()) return kLengthUnknownYet;
    const auto byte = [start](std::size_t index) {
        return static_cast<std::uint8_t>(start[index]);
    };
    // The address is judged before a second byte is needed, so a lone 0 or 248 is dropped at once
    // instead of waiting.
    if (byte(0) < kFirstSlaveAddress || byte(0) > kLastSlaveAddress) return 0;
    if (start.size() < 2) return kLengthUnknownYet;
    switch (byte(1)) {
        case kReadHoldingRegisters:
            if (start.size() < 3) return kLengthUnknownYet;
            return byte(2) == kOneRegisterByteCount ? kReadReplySize : 0;
        case kWriteSingleCoil:
        case kWriteSingleRegister:
            return kEchoSize;
        case kReadHoldingRegisters | kExceptionBit:
        case kWriteSingleCoil | kExceptionBit:
        case kWriteSingleRegister | kExceptionBit:
            return kExceptionReplySize;
        default:
            return 0;
    }
}

bool crcGood(std::string_view frame) {
    // A frame needs at least one byte besides its CRC; the test also keeps the size minus 2 below
    // from wrapping round.
    if (frame.size() < 3) return false;
    const std::uint16_t crc = ModbusCRC(frame.substr(0, frame.size() - 2));
    return static_cast<std::uint8_t>(frame[frame.size() - 2]) == lowByte(crc) &&
           static_cast<std::uint8_t>(frame[frame.size() - 1]) == highByte(crc);
}

std::vector<Receipt> ReplyAssembler::feed(std::string_view bytes) {
    std::vector<Receipt> receipts;
    for (const char c : bytes) {
        // assemble() leaves fewer bytes than the longest reply, so there is room for one more.
        pending_[pendingSize_++] = static_cast<std::uint8_t>(c);
        assemble(receipts);
    }
    return receipts;
}

void ReplyAssembler::assemble(std::vector<Receipt>& receipts) {
    // Each pass either removes at least one byte or returns, so the loop ends. It goes on after a
    // removal because the bytes left may already hold another start.
    while (pendingSize_ > 0) {
        const std::size_t length = replyLength(asChars(pending_.data(), pendingSize_));
        if (length == 0) {
            dropFront(1);
            continue;
        }
        if (length == kLengthUnknownYet || pendingSize_ < length) return;
        Receipt receipt = check(length);
        if (receipt.status == ReplyStatus::BadCrc) {
            // Its first byte may have been noise that only looked like the start of a reply: a
            // real reply can begin at any later byte.
            if (pending_[0] == address_) receipts.push_back(std::move(receipt));
            // With a reply cut off after 01 03 02 and a full one behind it, the first seven bytes
            // fail the CRC. Dropping singly then discards 03 and 02 and stops at the next 01,
            // whose reply is still complete.
            dropFront(1);
            continue;
        }
        receipts.push_back(std::move(receipt));
        dropFront(length);
    }
}

Receipt ReplyAssembler::check(std::size_t length) const {
    Receipt receipt;
    receipt.frame.assign(asChars(pending_.data(), length));
    // The CRC is tested first because the address and function of a spoiled frame mean nothing.
    if (!crcGood(receipt.frame)) {
        receipt.status = ReplyStatus::BadCrc;
    } else if (pending_[0] != address_) {
        receipt.status = ReplyStatus::WrongAddress;
    } else if ((pending_[1] & kExceptionBit) != 0) {
        receipt.status = ReplyStatus::Exception;
        receipt.exceptionCode = pending_[2];
    } else {
        // A reply that gets here is 7 or 8 bytes long, so both bytes exist. A read reply 01 03 02
        // 01 C2 gives 0x01C2, or 450.
        receipt.value = static_cast<std::uint16_t>(pending_[3] << 8 | pending_[4]);
    }
    return receipt;
}

void ReplyAssembler::dropFront(std::size_t count) {
    // The ranges overlap, which memmove allows and memcpy does not. The count must not exceed
    // pendingSize_, or the subtraction wraps.
    std::memmove(pending_.data(), pending_.data() + count, pendingSize_ - count);
    pendingSize_ -= count;
}

}  // namespace kyrno::modbus
