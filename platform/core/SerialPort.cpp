/*
 * Keeps the device-independent state of a serial port and drives a derived device through the
 * protected hooks. Settings made while closed are stored and applied by open(). Received bytes
 * enter through deliverBytes() and wait in input_ until readByte() takes them, while a queued
 * event tells the data handler. Modem lines are compared with the last sample in lines_, which
 * sets the change flags and fires armed triggers. Data, modem-status and loss handlers run from
 * posted events, not inside the call that noticed the change.
 */
#include "SerialPort.h"

#include <algorithm>

#include "Assert.h"
#include "Dialogs.h"
#include "PortDirectory.h"
#include "ScopedFlag.h"

namespace kyrno {

// Packs the levels into the layout of a trigger mask: DSR and DCD high give 0x20 | 0x80 = 0xA0.
std::uint8_t ModemLines::bits() const {
    return static_cast<std::uint8_t>((cts ? kModemCts : 0) | (dsr ? kModemDsr : 0) |
                                     (ring ? kModemRing : 0) | (dcd ? kModemDcd : 0));
}

SerialPort::SerialPort(Runtime& runtime, PortDirectory& directory, Dialogs& dialogs)
    : runtime_(runtime), directory_(directory), dialogs_(dialogs) {}

// Timer and data callbacks capture a bare this, so they must be cancelled here. Modem-status and
// loss events hold a weak reference to alive_ and drop themselves instead.
SerialPort::~SerialPort() {
    // The device side is gone by now (derived destructors close it); only our events remain.
    for (const TimerTrigger& trigger : timers_) runtime_.cancelTimer(trigger.timer);
    if (dataEventPending_) runtime_.cancelTimer(dataEvent_);
}

void SerialPort::setLineSettings(const LineSettings& settings) {
    settings_ = settings;
    if (open_) applyLineSettings();
}

void SerialPort::setDtr(bool raised) {
    dtr_ = raised;
    if (open_) applyModemControl();
}

void SerialPort::setRts(bool raised) {
    rts_ = raised;
    if (open_) applyModemControl();
}

void SerialPort::setRs485(bool on) {
    rs485_ = on;
    if (open_) applyModemControl();
}

void SerialPort::setPortNumber(int number) {
    // Zero does not overwrite lastNumber_, so the last real port is remembered while the next open
    // asks.
    if (number != 0) lastNumber_ = number;
    if (!open_) {
        number_ = number;
        return;
    }
    // If open() throws, the port stays closed and keeps the new number.
    close();
    number_ = number;
    open();
}

// Does nothing on an open port. A number of 0 is first settled by the operator or ends in an
// exception; open_ is set once openDevice() has succeeded, and the stored settings are applied
// after that.
void SerialPort::open() {
    if (open_) return;
    if (number_ == 0) {
        if (!prompt_) {
            throw SerialPortError(SerialPortError::Kind::OpenFailed, "No serial port is selected");
        }
        number_ = askForPort();
    }
    try {
        openDevice(number_);
    } catch (const SerialPortError& error) {
        // Kept for the next port dialog, which shows why it is asking again.
        promptReason_ = error.what();
        throw;
    }
    open_ = true;
    choiceDeclined_ = false;
    lostReason_.clear();
    promptReason_.clear();
    lastNumber_ = number_;
    applyLineSettings();
    applyModemControl();
    // This first reading is the baseline, so levels already high at opening do not count as
    // changes.
    lines_ = readModemLines();
    dsrDelta_ = dcdDelta_ = false;
}

int SerialPort::askForPort() {
    // The exchange empties promptReason_, so a reason is given to one dialog and not repeated in
    // the next.
    PortQuestion question{
        directory_.presentPorts(), std::exchange(promptReason_, {}),
        [this](const PortChoice& choice) { return directory_.openProblem(choice); }};
    const ScopedFlag choosing(choosing_);
    const std::optional<std::size_t> chosen = dialogs_.choosePort(question);
    // An index outside the list counts as declining. choiceDeclined_ then stays set until an open
    // succeeds, which keeps waitsOnOperator() true.
    if (!chosen || *chosen >= question.choices.size()) {
        choiceDeclined_ = true;
        throw SerialPortError(SerialPortError::Kind::NoPortChosen, "No serial port was chosen");
    }
    return directory_.numberFor(question.choices[*chosen]);
}

void SerialPort::close() {
    // Cleared even when the port is already closed: closing is how a lost port stops being
    // reported as lost.
    lostReason_.clear();
    if (!open_) return;
    // Lowered before closeDevice(), so a deviceLost() or sampleModemLines() call made during
    // closing returns at once.
    open_ = false;
    closeDevice();
    input_.clear();
    lines_ = ModemLines{};
    dsrDelta_ = dcdDelta_ = false;
}

// The reason must not be empty, since isLost() tests just that. Unlike close(), this leaves the
// DSR and DCD change flags set for the next reader.
void SerialPort::deviceLost(const std::string& reason) {
    if (!open_) return;
    // The lines drop as the port closes: watchers see DSR and DCD fall, once.
    const ModemLines low{};
    if (lines_.dsr) dsrDelta_ = true;
    if (lines_.dcd) dcdDelta_ = true;
    lines_ = low;
    checkModemTriggers();
    open_ = false;
    lostReason_ = reason;
    closeDevice();
    input_.clear();
    // isLost() is tested again when the event runs, so a port closed or reopened in the meantime
    // does not report an outdated loss.
    runtime_.post([this, alive = std::weak_ptr<int>(alive_)] {
        if (!alive.expired() && lostHandler_ && isLost()) lostHandler_();
    });
}

void SerialPort::write(std::string_view bytes) {
    if (!open_) {
        if (isLost()) throw SerialPortError(SerialPortError::Kind::WriteFailed, lostReason_);
        throw SerialPortError(SerialPortError::Kind::NotOpen, "The serial port is not open");
    }
    // Tells a write that can never fit from one that may succeed later. With 4000 bytes pending,
    // 96 more are accepted and 100 raise PutBlockFail.
    if (bytes.size() > kBufferSize) {
        throw SerialPortError(SerialPortError::Kind::OutputBufferTooSmall,
                              "The output buffer is too small for the write");
    }
    if (pendingOutput() + bytes.size() > kBufferSize) {
        throw SerialPortError(SerialPortError::Kind::PutBlockFail,
                              "The output buffer has no room for the write");
    }
    writeDevice(bytes);
    // Comes after writeDevice(), so a write that throws is not reported as sent.
    if (trafficObserver_) trafficObserver_(TrafficDirection::Sent, bytes);
}

std::uint8_t SerialPort::readByte() {
    if (input_.empty()) throw SerialPortError(SerialPortError::Kind::NoData, "No data to read");
    const std::uint8_t byte = input_.front();
    input_.pop_front();
    return byte;
}

bool SerialPort::dsr() {
    sampleModemLines();
    return lines_.dsr;
}

bool SerialPort::dcd() {
    sampleModemLines();
    return lines_.dcd;
}

// Sampling refreshes both flags but this clears its own, so a DCD change noticed here still waits
// for dcdChanged(). A line that moves and returns between two samples goes unnoticed.
bool SerialPort::dsrChanged() {
    sampleModemLines();
    return std::exchange(dsrDelta_, false);
}

bool SerialPort::dcdChanged() {
    sampleModemLines();
    return std::exchange(dcdDelta_, false);
}

// Both kinds of trigger share one range of handles, which lets removeTrigger() work from the
// handle alone. With 1, 2 and 4 held the result is 3.
TriggerHandle SerialPort::freeHandle() const {
    KYRNO_ASSERT(timers_.size() + modemTriggers_.size() < kMaxTriggers, "too many triggers");
    // The lowest handle no trigger holds: a port opened and closed for years reuses its handles.
    TriggerHandle handle = 1;
    const auto taken = [&handle](const auto& trigger) { return trigger.handle == handle; };
    while (std::any_of(timers_.begin(), timers_.end(), taken) ||
           std::any_of(modemTriggers_.begin(), modemTriggers_.end(), taken)) {
        ++handle;
    }
    return handle;
}

TriggerHandle SerialPort::addTimerTrigger() {
    const TriggerHandle handle = freeHandle();
    timers_.push_back({handle, 0});
    return handle;
}

// A modem-status event that was already posted is not withdrawn by removing its trigger.
void SerialPort::removeTrigger(TriggerHandle handle) {
    const auto timer = std::find_if(timers_.begin(), timers_.end(),
                                    [handle](const TimerTrigger& t) { return t.handle == handle; });
    if (timer != timers_.end()) {
        runtime_.cancelTimer(timer->timer);
        timers_.erase(timer);
        return;
    }
    const auto modem = std::find_if(modemTriggers_.begin(), modemTriggers_.end(),
                                    [handle](const ModemTrigger& t) { return t.handle == handle; });
    KYRNO_ASSERT(modem != modemTriggers_.end(), "removing a trigger that does not exist");
    modemTriggers_.erase(modem);
}

// The pointer refers into timers_ and must not be kept across adding or removing a trigger; the
// timer callback therefore captures the handle and looks it up again.
SerialPort::TimerTrigger* SerialPort::findTimer(TriggerHandle handle) {
    const auto found = std::find_if(timers_.begin(), timers_.end(),
                                    [handle](const TimerTrigger& t) { return t.handle == handle; });
    KYRNO_ASSERT(found != timers_.end(), "unknown timer trigger handle");
    return &*found;
}

void SerialPort::setTimerTrigger(TriggerHandle handle, int ticks, bool activate) {
    TimerTrigger* trigger = findTimer(handle);
    runtime_.cancelTimer(trigger->timer);
    trigger->timer = 0;
    if (!activate) return;
    trigger->timer = runtime_.startTimer(kyrno::ticks(ticks), [this, handle] {
        // Cleared before the handler runs; clearing it afterwards would erase the id of a timer
        // the handler had just armed again.
        findTimer(handle)->timer = 0;
        if (timerHandler_) timerHandler_(handle);
    });
}

TriggerHandle SerialPort::addModemStatusTrigger() {
    const TriggerHandle handle = freeHandle();
    modemTriggers_.push_back({handle, 0, 0, false});
    return handle;
}

void SerialPort::setModemStatusTrigger(TriggerHandle handle, std::uint8_t mask) {
    const auto found = std::find_if(modemTriggers_.begin(), modemTriggers_.end(),
                                    [handle](const ModemTrigger& t) { return t.handle == handle; });
    KYRNO_ASSERT(found != modemTriggers_.end(), "unknown modem-status trigger handle");
    // A sample, not a plain read: a change not yet noticed keeps its change flag (and fires any
    // other armed trigger) instead of being folded silently into the levels at arming.
    sampleModemLines();
    found->mask = mask;
    found->armedLevels = lines_.bits();
    found->armed = true;
}

// The observer sees the whole delivery, even bytes that do not fit. With 4090 bytes waiting, a
// delivery of 10 keeps the first 6 and adds 4 to overrun_.
void SerialPort::deliverBytes(std::string_view bytes) {
    if (trafficObserver_) trafficObserver_(TrafficDirection::Received, bytes);
    for (const char byte : bytes) {
        if (input_.size() < kBufferSize) {
            input_.push_back(static_cast<std::uint8_t>(byte));
        } else {
            ++overrun_;
        }
    }
    postDataEvent();
}

void SerialPort::postDataEvent() {
    // One event covers deliveries that arrive before it runs, and the count is taken at that time.
    if (dataEventPending_ || input_.empty()) return;
    dataEventPending_ = true;
    dataEvent_ = runtime_.post([this] {
        // Lowered before the handler runs, so bytes that arrive while it waits can post another
        // event.
        dataEventPending_ = false;
        const int count = bytesAvailable();
        if (count > 0 && dataHandler_) dataHandler_(count);
    });
}

// CTS and ring have no change flags; their moves matter through the triggers alone.
void SerialPort::sampleModemLines() {
    if (!open_) return;
    const ModemLines now = readModemLines();
    if (now.dsr != lines_.dsr) dsrDelta_ = true;
    if (now.dcd != lines_.dcd) dcdDelta_ = true;
    lines_ = now;
    checkModemTriggers();
}

void SerialPort::checkModemTriggers() {
    const std::uint8_t levels = lines_.bits();
    for (ModemTrigger& trigger : modemTriggers_) {
        // The XOR leaves the lines that differ from arming. Armed at 0xA0 and now 0x20, the
        // difference is 0x80, so a mask of 0x80 fires and 0x20 does not.
        if (!trigger.armed || ((levels ^ trigger.armedLevels) & trigger.mask) == 0) continue;
        // Disarmed at once, so later samples cannot fire it again until it is set anew.
        trigger.armed = false;
        runtime_.post([this, alive = std::weak_ptr<int>(alive_)] {
            if (!alive.expired() && modemHandler_) modemHandler_();
        });
    }
}

}  // namespace kyrno
