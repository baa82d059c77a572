/*
 * Carries bytes between the host and an attached SimDevice as timers on the virtual clock, each
 * due when its last bit would arrive. Opening attaches the device and makes a new session token;
 * closing drops the token, and scheduled callbacks hold weak references to it to learn whether
 * their opening still lasts. Each direction keeps the time its line falls free, so later bytes
 * queue behind earlier ones.
 */
#include "SimSerialPort.h"

#include <algorithm>
#include <string>

#include "SimPortHub.h"
#include "SimRuntime.h"

namespace kyrno {

SimSerialPort::SimSerialPort(SimRuntime& runtime, SimPortHub& hub, Dialogs& dialogs)
    : SerialPort(runtime, hub, dialogs), sim_(runtime), hub_(hub) {}

SimSerialPort::~SimSerialPort() {
    // The device may outlive the port, so it must not keep a link to it.
    if (device_) device_->attach(nullptr);
}

void SimSerialPort::openDevice(int number) {
    SimDevice* device = hub_.deviceAt(number);
    if (hub_.unopenable(number) || (device && device->attached())) {
        throw SerialPortError(
            SerialPortError::Kind::InUse,
            "The serial device SIM" + std::to_string(number) + " is in use by another program");
    }
    if (!device) {
        throw SerialPortError(SerialPortError::Kind::OpenFailed,
                              "The serial device SIM" + std::to_string(number) + " does not exist");
    }
    device_ = device;
    number_ = number;
    device_->attach(this);
    // A new token for each opening: pieces still due from an earlier one find theirs expired, even
    // when the same port number is opened again.
    session_ = std::make_shared<int>(number);
    pendingOutput_ = 0;
    // Bytes written before an earlier close may still be leaving.
    transmitFreeAt_ = std::max(transmitFreeAt_, sim_.now());
    receiveFreeAt_ = sim_.now();
}

void SimSerialPort::closeDevice() {
    if (device_) device_->attach(nullptr);
    device_ = nullptr;
    session_.reset();
    pendingOutput_ = 0;
}

// Bits are multiplied out before the division by the baud rate, so that only the final result is
// rounded down. With 10 bits per character at 9600 baud, 4 bytes take 40 / 9600 s, about 4.17 ms.
Duration SimSerialPort::wireTime(std::size_t bytes) const {
    const LineSettings& line = lineSettings();
    const auto bits = static_cast<long long>(bytes) * line.bitsPerCharacter();
    return std::chrono::duration_cast<Duration>(std::chrono::seconds(bits)) / line.baud;
}

// Bytes once written are on their way: closing the port afterwards still lets them out, as a
// serial driver drains its output before it closes.
void SimSerialPort::writeDevice(std::string_view bytes) {
    const TimePoint sentAt = sim_.now();
    // A write made while the line is busy starts when the earlier one ends: two 96-byte writes at
    // time 0, with 10 bits per character at 9600 baud, arrive at 100 ms and 200 ms.
    const TimePoint start = std::max(sentAt, transmitFreeAt_);
    transmitFreeAt_ = start + wireTime(bytes.size());
    pendingOutput_ += bytes.size();
    sim_.startTimer(
        transmitFreeAt_ - sentAt,
        [this, alive = std::weak_ptr<int>(alive_), session = std::weak_ptr<int>(session_),
         sim = &sim_, hub = &hub_, device = device_, deviceAlive = device_->lifetime(),
         number = number_, sentAt, text = std::string(bytes)] {
            // The port may be closed or destroyed by now, so its members are touched only while
            // both tokens live. A reopened port has reset its count to 0, and subtracting an old
            // write from it would wrap around.
            if (!alive.expired() && !session.expired()) pendingOutput_ -= text.size();
            if (deviceAlive.expired()) return;
            hub->record(sentAt, sim->now(), number, SimPortHub::Direction::ToDevice, text);
            device->receive(text);
        });
}

void SimSerialPort::fromDevice(std::string_view bytes) {
    // The answer delay and the wait for a busy line overlap rather than add up. With a 20 ms
    // delay, an idle line, 10 bits per character at 9600 baud and pieces of 4, ten bytes arrive as
    // 4, 4 and 2 at about 24.2, 28.3 and 30.4 ms.
    TimePoint arrival = std::max(sim_.now() + device_->answerDelay(), receiveFreeAt_);
    for (std::size_t offset = 0; offset < bytes.size(); offset += pieceSize_) {
        const std::string piece(bytes.substr(offset, pieceSize_));
        arrival += wireTime(piece.size());
        sim_.startTimer(
            arrival - sim_.now(), [this, session = std::weak_ptr<int>(session_), piece] {
                if (session.expired()) return;
                hub_.record(sim_.now(), sim_.now(), number_, SimPortHub::Direction::ToHost, piece);
                deliverBytes(piece);
            });
    }
    receiveFreeAt_ = arrival;
}

void SimSerialPort::deviceLinesChanged() {
    // The host notices the change as an event, as a real UART's modem-status interrupt.
    sim_.post([this, session = std::weak_ptr<int>(session_)] {
        if (!session.expired()) sampleModemLines();
    });
}

void SimSerialPort::deviceGone() {
    // Cleared before the loss is reported: the call may come from the device's destructor, when
    // its lines() can no longer be called.
    device_ = nullptr;
    deviceLost("The serial device SIM" + std::to_string(number_) + " is no longer available");
}

ModemLines SimSerialPort::readModemLines() {
    return device_ ? device_->lines() : ModemLines{};
}

}  // namespace kyrno
