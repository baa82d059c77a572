/*
 * Plays a temperature controller that speaks Modbus RTU on a serial line, with a simulated trap
 * behind it. Received bytes slide through a window the size of one request until its CRC fits;
 * handle() then records the request, carries it out or refuses it, and reply() adds the CRC and
 * whatever line faults are switched on. Writes need the keypad lock, which is taken by a handshake
 * of two writes. The set point is passed on to the trap, and the runtime supplies the clock and
 * the timers.
 */
#include "Cal3300Sim.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace kyrno {

namespace {

constexpr std::uint8_t kReadHoldingRegisters = 3;
constexpr std::uint8_t kWriteSingleCoil = 5;
constexpr std::uint8_t kWriteSingleRegister = 6;
// Set in the function code of a refusal: a refused read, function 3, answers with 0x83.
constexpr std::uint8_t kExceptionBit = 0x80;
constexpr std::uint16_t kCoilOn = 0xFF00;
constexpr std::uint8_t kLastAddress = 247;

constexpr std::uint16_t kTemperature = 28;
constexpr std::uint16_t kSetPoint = 127;
constexpr std::uint16_t kBand = 133;
constexpr std::uint16_t kTuneControl = 393;
constexpr std::uint16_t kIntegral = 395;
constexpr std::uint16_t kDerivative = 396;
constexpr std::uint16_t kCycleTime = 397;
constexpr std::uint16_t kKeypadCommand = 768;
constexpr std::uint16_t kLockConfirm = 5376;
constexpr std::uint16_t kUnlockConfirm = 5632;
constexpr std::uint16_t kParkLockCoil = 42;

constexpr std::uint16_t kLockCommand = 5;
constexpr std::uint16_t kUnlockCommand = 6;
constexpr std::uint16_t kStartTune = 3;
constexpr std::uint16_t kStopTune = 0;

constexpr double kStartDegrees = 20.0;

// The controller's own CRC-16/MODBUS, by table, so that it checks the front panel's and not
// merely agrees with it.
constexpr std::array<std::uint16_t, 256> makeCrcTable() {
    // Entry n is the CRC register after the eight bits of byte n have been shifted out, lowest bit
    // first; 0xA001 is the polynomial in that reflected order.
    std::array<std::uint16_t, 256> table{};
    for (unsigned byte = 0; byte < table.size(); ++byte) {
        auto value = static_cast<std::uint16_t>(byte);
        for (int bit = 0; bit < 8; ++bit) {
            value = (value & 1) ? static_cast<std::uint16_t>((value >> 1) ^ 0xA001) : value >> 1;
        }
        table[byte] = value;
    }
    return table;
}

constexpr std::array<std::uint16_t, 256> kCrcTable = makeCrcTable();

constexpr std::uint16_t frameCrc(std::string_view bytes) {
    std::uint16_t crc = 0xFFFF;
    for (const char c : bytes) {
        crc = static_cast<std::uint16_t>((crc >> 8) ^
                                         kCrcTable[(crc ^ static_cast<std::uint8_t>(c)) & 0xFF]);
    }
    return crc;
}

// The published check value of CRC-16/MODBUS, tested while compiling, so a slip in the table or
// the loop stops the build.
static_assert(frameCrc("123456789") == 0x4B37);

std::uint16_t word(std::uint8_t high, std::uint8_t low) {
    return static_cast<std::uint16_t>(high << 8 | low);
}

char highByte(std::uint16_t value) {
    return static_cast<char>(value >> 8);
}
char lowByte(std::uint16_t value) {
    return static_cast<char>(value & 0xFF);
}

}  // namespace

// The registers entered here are the ones store() accepts, apart from the tune control; others are
// refused as illegal addresses. Temperature and tune control are left out because registerValue()
// works them out. Degrees are held in tenths, so the set point starts at 20.0 * 10 = 200.
Cal3300Sim::Cal3300Sim(Runtime& runtime)
    : runtime_(runtime),
      trap_(kStartDegrees, runtime.now()),
      registers_{{kSetPoint, static_cast<std::uint16_t>(kStartDegrees * 10)},
                 {kBand, 10},
                 {135, 0},
                 {148, 4750},
                 {150, 0},
                 {293, 0},
                 {kIntegral, 120},
                 {kDerivative, 30},
                 {kCycleTime, 2},
                 {398, 0},
                 {408, 0},
                 {409, 0},
                 {413, 0},
                 {415, 0},
                 {416, 0},
                 {720, 0},
                 {kKeypadCommand, 0},
                 {980, 0},
                 {kLockConfirm, 0},
                 {kUnlockConfirm, 0}},
      coils_{{kParkLockCoil, false}} {}

void Cal3300Sim::receive(std::string_view bytes) {
    if (silent_) {
        // Drops a request half received, so that its bytes do not join those that come once the
        // silence ends.
        incomingSize_ = 0;
        return;
    }
    for (const char c : bytes) {
        incoming_[incomingSize_++] = static_cast<std::uint8_t>(c);
        if (incomingSize_ < kRequestSize) continue;
        const std::string_view candidate(reinterpret_cast<const char*>(incoming_.data()),
                                         kRequestSize);
        const std::uint16_t crc = frameCrc(candidate.substr(0, kRequestSize - 2));
        // The CRC arrives low byte first, the other way round from the number and data fields,
        // hence index 7 as the high byte.
        if (word(incoming_[7], incoming_[6]) == crc) {
            handle(incoming_);
            incomingSize_ = 0;
        } else {
            // Noise or a broken request: a request may start at the next byte.
            std::memmove(incoming_.data(), incoming_.data() + 1, kRequestSize - 1);
            // The window is one byte short of full, so the next byte completes a new candidate.
            // With one stray byte ahead of a request, the first check fails and the request's last
            // byte makes the second one fit.
            incomingSize_ = kRequestSize - 1;
        }
    }
}

ModemLines Cal3300Sim::lines() const {
    ModemLines lines;
    lines.dsr = true;
    lines.cts = true;
    return lines;
}

void Cal3300Sim::handle(const std::array<std::uint8_t, kRequestSize>& frame) {
    // A request for another address gets no reply at all, not even a refusal, and is not recorded.
    if (frame[0] != address_) return;
    const std::uint8_t function = frame[1];
    const std::uint16_t number = word(frame[2], frame[3]);
    const std::uint16_t data = word(frame[4], frame[5]);
    // The oldest request makes room first, so the record stays within kMaxRequests. The observer
    // is called before the request is carried out and also hears of those that are then refused.
    if (requests_.size() == kMaxRequests) requests_.pop_front();
    requests_.push_back({function, number, data});
    if (observer_) observer_(requests_.back());

    if (exceptionReplies_) return refuse(function, kDeviceFailure);
    std::uint8_t refusal = 0;
    switch (function) {
        case kReadHoldingRegisters: {
            if (data != 1) return refuse(function, kIllegalValue);
            const std::optional<std::uint16_t> value = registerValue(number);
            if (!value) return refuse(function, kIllegalAddress);
            // Address, function, a count of two data bytes, then the value high byte first: 20.0
            // degrees is 200, sent as 0x00 0xC8.
            return reply({static_cast<char>(address_), static_cast<char>(function), 2,
                          highByte(*value), lowByte(*value)});
        }
        case kWriteSingleRegister:
            refusal = writeRegister(number, data);
            break;
        case kWriteSingleCoil:
            refusal = writeCoil(number, data);
            break;
        default:
            return refuse(function, kIllegalFunction);
    }
    if (refusal != 0) return refuse(function, refusal);
    // A write that succeeded is answered with its own first six bytes; reply() adds the CRC again.
    reply(std::string(reinterpret_cast<const char*>(frame.data()), kRequestSize - 2));
}

// Gives 0 when the write is done, otherwise the exception code to refuse with. To lock, 5 goes to
// register 768 and then 0 to 5376; to unlock, 6 and then 0 to 5632. A confirmation without its
// request just before it is stored but leaves the lock as it was. Reads do not come through here
// and so do not disturb the handshake.
std::uint8_t Cal3300Sim::writeRegister(std::uint16_t number, std::uint16_t value) {
    // Any write breaks a handshake half done, unless it is the handshake's second step.
    const Handshake asked = std::exchange(handshake_, Handshake::None);
    switch (number) {
        case kKeypadCommand:
            if (value == kLockCommand) {
                handshake_ = Handshake::LockAsked;
            } else if (value == kUnlockCommand) {
                handshake_ = Handshake::UnlockAsked;
            } else {
                return kIllegalValue;
            }
            break;
        case kLockConfirm:
            if (value != 0) return kIllegalValue;
            if (asked == Handshake::LockAsked) locked_ = true;
            break;
        case kUnlockConfirm:
            if (value != 0) return kIllegalValue;
            if (asked == Handshake::UnlockAsked) locked_ = false;
            break;
        default:
            // Tested before the number is looked up, so while unlocked even an unknown register is
            // refused as an illegal function.
            if (!locked_) return kIllegalFunction;
    }
    return store(number, value);
}

std::uint8_t Cal3300Sim::writeCoil(std::uint16_t number, std::uint16_t state) {
    handshake_ = Handshake::None;
    if (!locked_) return kIllegalFunction;
    const auto found = coils_.find(number);
    if (found == coils_.end()) return kIllegalAddress;
    if (state != kCoilOn && state != 0) return kIllegalValue;
    found->second = state == kCoilOn;
    return 0;
}

// Does the write itself, without looking at the lock. Both writeRegister() and setRegister() end
// here, so the latter can change a register while the keypad is unlocked.
std::uint8_t Cal3300Sim::store(std::uint16_t number, std::uint16_t value) {
    if (number == kTuneControl) {
        if (value == kStartTune) {
            startTune();
        } else if (value == kStopTune) {
            stopTune();
        } else {
            return kIllegalValue;
        }
        return 0;
    }
    const auto found = registers_.find(number);
    if (found == registers_.end()) return kIllegalAddress;
    found->second = value;
    // The trap takes degrees: a stored 4500 sets it to 450.0 from this moment on.
    if (number == kSetPoint) trap_.setSetPoint(value / 10.0, runtime_.now());
    return 0;
}

bool Cal3300Sim::setRegister(std::uint16_t number, std::uint16_t value) {
    return store(number, value) == 0;
}

std::optional<std::uint16_t> Cal3300Sim::registerValue(std::uint16_t number) const {
    if (number == kTemperature) {
        const double tenths = std::round(temperature() * 10.0);
        // Clamped before the cast, since converting a double outside the range of the type is
        // undefined. A temperature below zero therefore reads as 0.
        return static_cast<std::uint16_t>(std::clamp(tenths, 0.0, 65535.0));
    }
    if (number == kTuneControl) return tuning_ ? kStartTune : kStopTune;
    const auto found = registers_.find(number);
    if (found == registers_.end()) return std::nullopt;
    return found->second;
}

bool Cal3300Sim::coilOn(std::uint16_t number) const {
    const auto found = coils_.find(number);
    return found != coils_.end() && found->second;
}

Cal3300Sim::PidValues Cal3300Sim::pid() const {
    // at() finds all four because the constructor enters them.
    return {registers_.at(kBand), registers_.at(kIntegral), registers_.at(kDerivative),
            registers_.at(kCycleTime)};
}

// A start while tuning is accepted but does not begin the time again. When the timer fires, the
// tuned values go straight into the registers, whatever the lock is by then.
void Cal3300Sim::startTune() {
    if (tuning_) return;
    tuning_ = true;
    tuneTimer_ = runtime_.startTimer(tuneDuration_, [this, alive = lifetime()] {
        // Checked before a member is touched, as the timer may fire after the simulator is gone.
        if (alive.expired()) return;
        tuning_ = false;
        registers_[kBand] = tunedValues_.band;
        registers_[kIntegral] = tunedValues_.integral;
        registers_[kDerivative] = tunedValues_.derivative;
        registers_[kCycleTime] = tunedValues_.cycleTime;
    });
}

// Cancelling the timer keeps the values from before the tune, since they are replaced only when it
// runs to its end.
void Cal3300Sim::stopTune() {
    if (!tuning_) return;
    tuning_ = false;
    runtime_.cancelTimer(tuneTimer_);
}

double Cal3300Sim::temperature() const {
    return trap_.temperatureAt(runtime_.now());
}

void Cal3300Sim::setTemperature(double degrees) {
    trap_.setTemperature(degrees, runtime_.now());
}

void Cal3300Sim::setHeatingRate(double degreesPerSecond) {
    trap_.setHeatingRate(degreesPerSecond, runtime_.now());
}

void Cal3300Sim::setCoolingRate(double degreesPerSecond) {
    trap_.setCoolingRate(degreesPerSecond, runtime_.now());
}

void Cal3300Sim::setHeaterLimit(double degrees) {
    trap_.setHeaterLimit(degrees, runtime_.now());
}

void Cal3300Sim::setSplitReplies(std::size_t headBytes, Duration gap) {
    splitHead_ = headBytes;
    splitGap_ = gap;
}

void Cal3300Sim::refuse(std::uint8_t function, std::uint8_t code) {
    reply({static_cast<char>(address_), static_cast<char>(function | kExceptionBit),
           static_cast<char>(code)});
}

void Cal3300Sim::reply(std::string frame) {
    // Takes the next address and wraps at the top: 1 becomes 2, and 247 % 247 + 1 gives 1. It is
    // changed before the CRC is worked out, so the frame is valid but from the wrong device.
    if (wrongAddress_) frame[0] = static_cast<char>(address_ % kLastAddress + 1);
    std::uint16_t crc = frameCrc(frame);
    // Flips the lowest bit in both CRC bytes, so the check is sure to fail while the data stays
    // right.
    if (corruptCrc_) crc ^= 0x0101;
    frame += lowByte(crc);
    frame += highByte(crc);
    // The noise goes ahead of the frame and outside its CRC, and it counts towards the bytes of a
    // split head.
    std::string bytes = noise_ + frame;
    if (garbled_) {
        for (char& byte : bytes) {
            // The state carries over from byte to byte and from reply to reply, so the junk varies
            // yet is the same again from the same starting state. The length of the reply is kept.
            junkState_ = junkState_ * 1664525u + 1013904223u;
            byte = static_cast<char>(junkState_ >> 24);
        }
    }
    // Sent in one piece when no split is set or when the head would take in the whole reply,
    // leaving no tail.
    if (splitHead_ == 0 || splitHead_ >= bytes.size()) {
        transmit(bytes);
        return;
    }
    transmit(std::string_view(bytes).substr(0, splitHead_));
    // The tail is copied into the callback because bytes is gone by the time the gap has passed.
    runtime_.startTimer(splitGap_, [this, alive = lifetime(), tail = bytes.substr(splitHead_)] {
        if (!alive.expired()) transmit(tail);
    });
}

}  // namespace kyrno
