#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "SimDevice.h"

namespace kyrno {

// The detector as the front panel relies on it: it answers every command line (ended by CR)
// with a 9-character frame "cccc,edd\r" (count, echo letter, data), reports gas and trap states
// in its status bits, keeps the filter setting, and drives DSR and DCD. On demand it stays
// silent or sends garbage.
class DetectorSim : public SimDevice {
public:
    static LineSettings lineSettings() { return {2400, 7, Parity::None, 2}; }

    // What the detector does with the commands it receives.
    void receive(std::string_view bytes) override;
    ModemLines lines() const override;
    Duration answerDelay() const override { return answerDelay_; }

    void setArgon(bool present) { argon_ = present; }
    void setAir(bool present) { air_ = present; }
    void setTrapInserted(bool inserted) { trap_ = inserted; }
    void setSignalCount(std::uint16_t count) { count_ = count; }
    void setFilter(int filter) { filter_ = filter; }
    void setDsr(bool high);
    void setDcd(bool high);
    // A silent detector takes commands but answers none.
    void setSilent(bool silent) { silent_ = silent; }
    void setAnswerDelay(Duration delay) { answerDelay_ = delay; }
    // Sends bytes of its own accord: noise, or a frame the test makes up.
    void sendRaw(std::string_view bytes) { transmit(bytes); }

    bool argon() const { return argon_; }
    bool air() const { return air_; }
    bool trapInserted() const { return trap_; }
    std::uint16_t signalCount() const { return count_; }
    int filter() const { return filter_; }
    // The gain/mode byte of the last "!B" command.
    int gainMode() const { return gainMode_; }
    // The log keeps what a test looks at; a detector served for days must not grow without end.
    static constexpr std::size_t kMaxCommands = 1024;
    // The command lines received, without their CR: the latest kMaxCommands of them.
    const std::vector<std::string>& commands() const { return commands_; }

    // The status byte of a "?A" reply.
    std::uint8_t statusBits() const;
    static std::string frame(std::uint16_t count, char echo, std::uint8_t data);

private:
    // The answer to one command, or nothing for a line the detector does not know.
    std::string answer(const std::string& command);

    // A line longer than any command is noise; the detector forgets it.
    static constexpr std::size_t kMaxLine = 32;

    bool argon_ = true;
    bool air_ = true;
    bool trap_ = false;
    std::uint16_t count_ = 0x0123;
    int filter_ = 32;
    int gainMode_ = 0;
    bool dsr_ = true;
    bool dcd_ = false;
    bool silent_ = false;
    Duration answerDelay_ = milliseconds(20);
    std::string line_;
    std::vector<std::string> commands_;
};

}  // namespace kyrno
