#pragma once

#include <cstddef>
#include <memory>

#include "SerialPort.h"
#include "SimDevice.h"

namespace kyrno {

class SimPortHub;
class SimRuntime;

// A serial port wired to a simulated device through virtual time: every byte takes its wire
// time (bits per character at the baud rate), the device answers after its own delay, and the
// answer arrives in pieces of a few bytes, each as its own data event, as a real UART delivers it.
class SimSerialPort : public SerialPort, private SimDeviceLink {
public:
    SimSerialPort(SimRuntime& runtime, SimPortHub& hub, Dialogs& dialogs);
    ~SimSerialPort() override;

    // How many bytes arrive together in one data event (at least 1).
    void setPieceSize(std::size_t bytes) { pieceSize_ = bytes == 0 ? 1 : bytes; }

protected:
    void openDevice(int number) override;
    void closeDevice() override;
    void writeDevice(std::string_view bytes) override;
    std::size_t pendingOutput() const override { return pendingOutput_; }
    void applyLineSettings() override {}
    void applyModemControl() override {}
    ModemLines readModemLines() override;

private:
    void fromDevice(std::string_view bytes) override;
    void deviceLinesChanged() override;
    void deviceGone() override;
    Duration wireTime(std::size_t bytes) const;

    SimRuntime& sim_;
    SimPortHub& hub_;
    SimDevice* device_ = nullptr;
    int number_ = 0;
    std::size_t pieceSize_ = 4;
    std::size_t pendingOutput_ = 0;
    TimePoint transmitFreeAt_{};
    TimePoint receiveFreeAt_{};
    // Deliveries scheduled for an earlier opening of the port are dropped.
    std::shared_ptr<int> session_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace kyrno
