#pragma once

// Modbus RTU as the controller link speaks it, as plain functions over bytes: the CRC, the
// request frames the link sends, a hex rendering of frames, and the assembly of replies from
// the pieces the serial port delivers. Nothing here touches a port or a clock.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kyrno::modbus {

inline constexpr std::uint8_t kReadHoldingRegisters = 3;
inline constexpr std::uint8_t kWriteSingleCoil = 5;
inline constexpr std::uint8_t kWriteSingleRegister = 6;
// A slave that refuses a request answers with the function code with this bit set.
inline constexpr std::uint8_t kExceptionBit = 0x80;
// The state a coil write switches a coil on with.
inline constexpr std::uint16_t kCoilOn = 0xFF00;

// Addresses a slave may have; 0 is the broadcast address, which no slave answers from.
inline constexpr std::uint8_t kFirstSlaveAddress = 1;
inline constexpr std::uint8_t kLastSlaveAddress = 247;

inline constexpr std::size_t kRequestSize = 8;
inline constexpr std::size_t kReadReplySize = 7;  // a read of one register
inline constexpr std::size_t kEchoSize = 8;       // a write, echoed
inline constexpr std::size_t kExceptionReplySize = 5;
inline constexpr std::size_t kMaxReplySize = 8;

using RequestFrame = std::array<std::uint8_t, kRequestSize>;

// CRC-16/MODBUS; it goes on the wire low byte first.
std::uint16_t ModbusCRC(std::string_view bytes);

// Address, function, register high and low, data high and low, CRC low and high.
RequestFrame buildRequest(std::uint8_t address, std::uint8_t function, std::uint16_t registerNumber,
                          std::uint16_t data);
// The link always reads one register at a time.
RequestFrame readRegisterRequest(std::uint8_t address, std::uint16_t registerNumber);
RequestFrame writeRegisterRequest(std::uint8_t address, std::uint16_t registerNumber,
                                  std::uint16_t value);
RequestFrame writeCoilOnRequest(std::uint8_t address, std::uint16_t coil);
// The frame as the bytes a port writes.
std::string_view wireBytes(const RequestFrame& frame);

// Each byte as two upper-case hex digits and a blank, trailing blank included: "01 03 ".
std::string DisplayAsHex(std::string_view message);

// The framing rule of the link's replies. A reply starts with a slave address (1 to 247) and a
// function the link uses (3, 5 or 6, or one of them with the exception bit); a read's reply goes
// on with the byte count 2; its length follows from those. replyLength gives the length of the
// reply the bytes start, 0 when their first byte cannot start one, or kLengthUnknownYet while
// too few of them have come to tell.
inline constexpr std::size_t kLengthUnknownYet = static_cast<std::size_t>(-1);
std::size_t replyLength(std::string_view start);
// The last two bytes of a frame are the CRC of the others, low byte first.
bool crcGood(std::string_view frame);

enum class ReplyStatus {
    Ok,
    BadCrc,        // a reply from this slave that the line spoiled
    WrongAddress,  // a whole reply, with a good CRC, from another slave
    Exception,     // this slave refused the request
};

// One whole reply, as the assembler framed it.
struct Receipt {
    ReplyStatus status = ReplyStatus::Ok;
    // Bytes 3 and 4, big-endian: a read's register value; in a write echo, the register's low
    // byte and the value's high byte. Set only when the status is Ok.
    std::uint16_t value = 0;
    // The slave's reason for refusing; set only when the status is Exception.
    std::uint8_t exceptionCode = 0;
    std::string frame;

    bool ok() const { return status == ReplyStatus::Ok; }
};

// Frames replies from the bytes that arrive, in whatever pieces they come, by the length the
// reply's function code gives, and checks each whole one. A reply starts with a slave address
// (1 to 247) and a function the link uses (3, 5 or 6, or one of them with the exception bit); a
// read's reply goes on with the byte count 2. Bytes that cannot start a reply are dropped. A
// reply split over several deliveries completes with its last byte. A spoiled reply from this
// slave is reported, one from another address is taken for noise, and either way the bytes after
// its first are scanned again, so a spoiled or cut-off reply never takes the next one with it.
// Only the bytes of one unfinished reply are kept.
class ReplyAssembler {
public:
    explicit ReplyAssembler(std::uint8_t address) : address_(address) {}

    // The slave whose replies count; replies from any other are reported as WrongAddress.
    void setAddress(std::uint8_t address) { address_ = address; }
    std::uint8_t address() const { return address_; }

    // The whole replies the bytes complete, in order; usually none or one.
    std::vector<Receipt> feed(std::string_view bytes);
    // Forgets an unfinished reply.
    void clear() { pendingSize_ = 0; }
    std::size_t pendingBytes() const { return pendingSize_; }

private:
    // Frames and checks what the pending bytes allow, adding receipts.
    void assemble(std::vector<Receipt>& receipts);
    // Checks the first `length` pending bytes as one reply.
    Receipt check(std::size_t length) const;
    void dropFront(std::size_t count);

    std::uint8_t address_;
    std::array<std::uint8_t, kMaxReplySize> pending_{};
    std::size_t pendingSize_ = 0;
};

}  // namespace kyrno::modbus
