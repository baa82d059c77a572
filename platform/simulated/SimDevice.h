#pragma once

#include <memory>
#include <string_view>
#include <utility>

#include "SerialPort.h"

namespace kyrno {

// The host end of a simulated line, as a device sees it.
class SimDeviceLink {
public:
    virtual ~SimDeviceLink() = default;
    virtual void fromDevice(std::string_view bytes) = 0;
    virtual void deviceLinesChanged() = 0;
    // The device went away while attached: unplugged, or destroyed.
    virtual void deviceGone() {}
};

// A simulated instrument at the far end of a serial line.
class SimDevice {
public:
    virtual ~SimDevice() { unplug(); }

    // Bytes from the host, handed over when their last bit has arrived.
    virtual void receive(std::string_view bytes) = 0;
    // The modem lines the device drives towards the host.
    virtual ModemLines lines() const = 0;
    // How long the device takes before it starts to answer.
    virtual Duration answerDelay() const { return Duration::zero(); }

    void attach(SimDeviceLink* link) { link_ = link; }
    bool attached() const { return link_ != nullptr; }
    // Pulls the device off the host's line: the host sees it gone.
    void unplug() {
        if (SimDeviceLink* link = std::exchange(link_, nullptr)) link->deviceGone();
    }
    // Expires when the device is destroyed: bytes still on the wire then reach no one.
    std::weak_ptr<const int> lifetime() const { return alive_; }

protected:
    void transmit(std::string_view bytes) {
        if (link_) link_->fromDevice(bytes);
    }
    void linesChanged() {
        if (link_) link_->deviceLinesChanged();
    }

private:
    SimDeviceLink* link_ = nullptr;
    std::shared_ptr<const int> alive_ = std::make_shared<const int>(0);
};

}  // namespace kyrno
