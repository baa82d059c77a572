#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "Runtime.h"
#include "SimDevice.h"
#include "TrapThermalModel.h"

namespace kyrno {

// The CAL 3300 temperature controller as the front panel relies on it: a Modbus RTU slave that
// reads one holding register (function 3), writes a register (6) or a coil (5) and echoes each
// write, takes writes only while its keypad is locked by the two-step handshake (768 := 5, then
// 5376 := 0; unlocked by 768 := 6, then 5632 := 0), heats and cools the sample trap towards its
// set point (register 127, tenths of a degree), reports the trap's temperature (register 28), and
// auto-tunes its PID values (133, 395, 396, 397) when 393 := 3, reading 393 as 0 once done.
// Requests for another address or with a bad CRC get no answer; requests it cannot carry out get
// an exception reply. On demand it falls silent, sends noise ahead of its replies, refuses every
// request, answers from another address, spoils its CRCs, splits its replies in two, or has a
// heater too weak to reach the set point. Time comes from the runtime it is given.
class Cal3300Sim : public SimDevice {
public:
    struct PidValues {
        std::uint16_t band;
        std::uint16_t integral;
        std::uint16_t derivative;
        std::uint16_t cycleTime;

        bool operator==(const PidValues&) const = default;
    };

    // A request it heard: addressed to it, with a good CRC.
    struct Request {
        std::uint8_t function;
        std::uint16_t number;  // register or coil
        std::uint16_t data;    // count, value or coil state

        bool operator==(const Request&) const = default;
    };

    // Exception codes of its refusals.
    static constexpr std::uint8_t kIllegalFunction = 0x01;  // also: a write while unlocked
    static constexpr std::uint8_t kIllegalAddress = 0x02;   // no such register or coil
    static constexpr std::uint8_t kIllegalValue = 0x03;
    static constexpr std::uint8_t kDeviceFailure = 0x04;  // the refuse-everything fault

    // The log keeps what a test looks at; a controller served for days must not grow without end.
    static constexpr std::size_t kMaxRequests = 1024;

    static LineSettings lineSettings() { return {9600, 8, Parity::None, 1}; }

    // Starts at address 1, the trap cold at 20.0 degrees and the set point there too, unlocked.
    explicit Cal3300Sim(Runtime& runtime);

    void receive(std::string_view bytes) override;
    ModemLines lines() const override;
    Duration answerDelay() const override { return answerDelay_; }

    void setAddress(std::uint8_t address) { address_ = address; }
    std::uint8_t address() const { return address_; }

    // The trap, now.
    double temperature() const;
    double setPoint() const { return trap_.setPoint(); }
    void setTemperature(double degrees);
    // Degrees per second while far from the set point; near it the trap closes in more slowly.
    void setHeatingRate(double degreesPerSecond);
    void setCoolingRate(double degreesPerSecond);
    // The hottest the heater gets the trap: a set point above it is never reached.
    void setHeaterLimit(double degrees);

    // How long an auto-tune takes, and the PID values it ends with.
    void setTuneDuration(Duration duration) { tuneDuration_ = duration; }
    void setTunedValues(const PidValues& values) { tunedValues_ = values; }
    bool tuning() const { return tuning_; }
    PidValues pid() const;

    bool keypadLocked() const { return locked_; }
    // What a read of the register would give now; nothing for a register it does not have.
    std::optional<std::uint16_t> registerValue(std::uint16_t number) const;
    // Sets a register as the controller's own keypad would, locked or not; false for a register
    // it does not have, a read-only one, or a value it refuses.
    bool setRegister(std::uint16_t number, std::uint16_t value);
    bool coilOn(std::uint16_t number) const;

    // Faults on demand.
    // Hears nothing and so answers nothing: a cut line.
    void setSilent(bool silent) { silent_ = silent; }
    // Bytes sent ahead of every reply; empty for none.
    void setNoise(std::string bytes) { noise_ = std::move(bytes); }
    // Refuses every request with kDeviceFailure and carries none out.
    void setExceptionReplies(bool on) { exceptionReplies_ = on; }
    // Replies carry the next address instead of its own, with a CRC to match.
    void setWrongAddress(bool on) { wrongAddress_ = on; }
    // Replies carry a CRC that does not match.
    void setCorruptCrc(bool on) { corruptCrc_ = on; }
    // The first headBytes of each reply go at once, the rest after the gap; 0 sends replies whole.
    void setSplitReplies(std::size_t headBytes, Duration gap);
    // The line runs at another rate or parity than the host's: each reply reaches the host as
    // as many junk bytes.
    void setGarbled(bool on) { garbled_ = on; }
    void setAnswerDelay(Duration delay) { answerDelay_ = delay; }
    // Sends bytes of its own accord.
    void sendRaw(std::string_view bytes) { transmit(bytes); }

    // The requests it heard, oldest first: the latest kMaxRequests of them.
    const std::deque<Request>& requests() const { return requests_; }
    // Told of each request as it is heard, before it is carried out: for a log that keeps more
    // than requests() does.
    using RequestObserver = std::function<void(const Request&)>;
    void setRequestObserver(RequestObserver observer) { observer_ = std::move(observer); }

private:
    static constexpr std::size_t kRequestSize = 8;

    void handle(const std::array<std::uint8_t, kRequestSize>& frame);
    // Each returns 0 when done, or the exception code of the refusal.
    std::uint8_t writeRegister(std::uint16_t number, std::uint16_t value);
    std::uint8_t writeCoil(std::uint16_t number, std::uint16_t state);
    std::uint8_t store(std::uint16_t number, std::uint16_t value);
    void startTune();
    void stopTune();
    void reply(std::string frame);
    void refuse(std::uint8_t function, std::uint8_t code);

    enum class Handshake { None, LockAsked, UnlockAsked };

    Runtime& runtime_;
    std::uint8_t address_ = 1;
    TrapThermalModel trap_;
    std::map<std::uint16_t, std::uint16_t> registers_;
    std::map<std::uint16_t, bool> coils_;
    bool locked_ = false;
    Handshake handshake_ = Handshake::None;

    bool tuning_ = false;
    TimerId tuneTimer_ = 0;
    Duration tuneDuration_ = seconds(60);
    PidValues tunedValues_{12, 150, 38, 2};

    bool silent_ = false;
    std::string noise_;
    bool exceptionReplies_ = false;
    bool wrongAddress_ = false;
    bool corruptCrc_ = false;
    bool garbled_ = false;
    // Makes the junk of a garbled line; fixed start, so a simulation replays alike.
    std::uint32_t junkState_ = 0x2545F491u;
    std::size_t splitHead_ = 0;
    Duration splitGap_{};
    Duration answerDelay_ = milliseconds(10);

    // A request is the 8 bytes that end with their own CRC; until then the bytes wait here.
    std::array<std::uint8_t, kRequestSize> incoming_{};
    std::size_t incomingSize_ = 0;
    std::deque<Request> requests_;
    RequestObserver observer_;
};

}  // namespace kyrno
