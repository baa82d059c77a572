// The Modbus RTU link: requests, reply assembly, the poll, the port and its timer triggers.

#include <algorithm>
#include <stdexcept>

#include "Cal3300.h"
#include "Cal3300Registers.h"
#include "IntervalTimer.h"
#include "PortDirectory.h"

namespace kyrno {

namespace {
// The 17th receipt in a row without a good reply shows "ERR2".
constexpr int kMaxFailedReceipts = 15;
constexpr int kLastPortProbed = 50;
// A bound on the requests kept for their answers; a poll period holds far fewer.
constexpr std::size_t kMaxOutstanding = 16;
}  // namespace

bool TCal3300::OpenComPort() {
    if (FComNumber == 0) throw std::runtime_error("Please select a valid Com port");
    AlternateTimer->setEnabled(false);
    setCaption("");
    endMenu();
    // A line whose device went away is opened afresh: the operator reconnects it here.
    if (FComPort->isLost()) FComPort->close();
    if (!FComPort->isOpen()) TransmitFrame({});
    return true;
}

// The triggers go with the port, so that opening and closing it for years keeps their number
// bounded and no firing meant for an earlier opening can arrive.
void TCal3300::CloseComPort() {
    if (FComNumber == 0) return;
    // A locked operation caught in a wait must not take the line up again once it is closed.
    enterPhase(Cal3300Phase::Closed);
    AlternateTimer->setEnabled(false);
    removeTriggers();
    FComPort->close();
    setCaption("");
    endMenu();
    setGauge(0);
}

void TCal3300::SendModbusRequest(std::uint16_t Register, std::uint16_t Data) {
    if (answer_ == Answer::Bytes) countFailedReceipt();
    answer_ = Answer::None;
    mess = modbus::buildRequest(FAddress, ModbusFunction, Register, Data);
    TransmitFrame(modbus::wireBytes(mess));
    // Only requests a reply may still answer are kept: those of the last two poll periods, the
    // controller's own period and the frames' time on a slow line.
    const TimePoint now = runtime_.now();
    while (!outstanding_.empty() && (outstanding_.size() >= kMaxOutstanding ||
                                     now - outstanding_.front().sent > ticks(2 * kPollTicks))) {
        outstanding_.pop_front();
    }
    outstanding_.push_back({ModbusFunction, Register, Data, now});
}

void TCal3300::ReadParameter(std::uint16_t Register, std::uint16_t Count) {
    ModbusFunction = modbus::kReadHoldingRegisters;
    ModbusParam = Register;
    SendModbusRequest(Register, Count);
}

// Writes one register; then, when asked, waits and moves the gauge (a negative progress leaves
// the gauge as it is).
void TCal3300::WriteParameter(std::uint16_t Register, std::uint16_t Value, int Progress,
                              std::uint16_t DelayMs, std::uint16_t DelaySec) {
    if (lockedOperationSuperseded()) throw LockedOperationSuperseded{};
    ModbusFunction = modbus::kWriteSingleRegister;
    ModbusParam = Register;
    SendModbusRequest(Register, Value);
    if (DelaySec != 0 || DelayMs != 0) Delay(DelaySec, DelayMs);
    if (Progress >= 0) setGauge(Progress);
}

void TCal3300::WriteCoil(std::uint16_t Coil, std::uint16_t Value) {
    ModbusFunction = modbus::kWriteSingleCoil;
    ModbusParam = Coil;
    SendModbusRequest(Coil, Value);
}

// Opens the port on first use and starts the poll; then sends the frame without waiting for
// the reply.
bool TCal3300::TransmitFrame(std::string_view Frame) {
    if (FComPort->isLost()) LinkLost();
    if (!FComPort->isOpen()) {
        try {
            FComPort->open();
        } catch (const SerialPortError& error) {
            if (error.kind() != SerialPortError::Kind::InUse) throw;
            throw SerialPortError(SerialPortError::Kind::InUse, "Com port in use");
        }
        lossTold_ = false;
        silenceTold_ = false;
        if (phase_ == Cal3300Phase::Closed || phase_ == Cal3300Phase::LineLost) {
            enterPhase(Cal3300Phase::Open);
        }
        makeTriggers();
        armTrigger(TrigCheck, kPollTicks);
    }
    FComPort->flushInput();
    if (!Frame.empty()) FComPort->write(Frame);
    return true;
}

// The controller's device went away (an adapter pulled out): the link stops its timers, so
// nothing retries on its own and no heating-time warning follows for a heater out of reach, and
// the loss is raised once. It is not reopened behind the operator's back: a line that came back
// mid-run would have lost its soak timer; "Open Comms" reconnects.
void TCal3300::LinkLost() {
    const std::string reason = FComPort->lostReason();
    tellLoss();
    throw SerialPortError(SerialPortError::Kind::WriteFailed, reason);
}

// The device went while the link may not be using the line (the poll stopped after a silence,
// say): the loss is told as a failed write would tell it. A locked operation under way tells it
// itself, at its next write, which ends it.
void TCal3300::ComPortLost() {
    if (lossTold_ || LockedOperationInProgress()) return;
    LinkLost();
}

void TCal3300::tellLoss() {
    lossTold_ = true;
    removeTriggers();
    enterPhase(Cal3300Phase::LineLost);
    setCaption("ErrC");
    DoError(TErrors::ErrorC);
}

void TCal3300::makeTriggers() {
    removeTriggers();
    TrigCheck = FComPort->addTimerTrigger();
    TrigCoolDown = FComPort->addTimerTrigger();
    TrigIdle = FComPort->addTimerTrigger();
    TrigNoHeat = FComPort->addTimerTrigger();
}

void TCal3300::removeTriggers() {
    for (TriggerHandle* handle : {&TrigCheck, &TrigCoolDown, &TrigIdle, &TrigNoHeat}) {
        if (*handle != 0) FComPort->removeTrigger(*handle);
        *handle = 0;
    }
}

void TCal3300::armTrigger(TriggerHandle handle, int ticks) {
    if (handle != 0) FComPort->setTimerTrigger(handle, ticks, true);
}

void TCal3300::disarmTrigger(TriggerHandle handle) {
    if (handle != 0) FComPort->setTimerTrigger(handle, 0, false);
}

// Replies are framed by the length their function code gives, whatever pieces they arrive in;
// each whole one is checked, and each good one is taken as the answer to the register last
// requested. A request counts once towards "ERR2" when a whole reply to it fails, or when only
// bytes that make no good reply came for it by the time the next request goes out (a line at
// the wrong baud rate or parity); noise before a good reply, or a reply in pieces, counts nothing.
void TCal3300::ComPortTriggerAvail(int Count) {
    StillActive = true;
    std::string bytes;
    try {
        for (int i = 0; i < Count; ++i) bytes.push_back(static_cast<char>(FComPort->readByte()));
    } catch (const SerialPortError&) {
        reply.clear();
        assembler_.clear();
        return;
    }
    reply += bytes;
    DoUpdate(reply);
    const std::vector<modbus::Receipt> receipts = assembler_.feed(bytes);
    reply.erase(0, reply.size() - std::min(reply.size(), assembler_.pendingBytes()));
    if (answer_ == Answer::None && !bytes.empty()) answer_ = Answer::Bytes;
    for (const modbus::Receipt& receipt : receipts) {
        if (receipt.ok()) {
            relpyErrCounter = 0;
            answer_ = Answer::Good;
            // Handling may send the next request, which starts its own answer.
            if (const std::optional<Request> request = answeredRequest(receipt)) {
                HandleReply(*request, receipt.value);
            }
        } else if (answer_ != Answer::Failed && answer_ != Answer::Good) {
            answer_ = Answer::Failed;
            countFailedReceipt();
        }
    }
}

void TCal3300::countFailedReceipt() {
    if (relpyErrCounter > kMaxFailedReceipts) {
        showText("ERR2");
        relpyErrCounter = 0;
        DoError(TErrors::Error2);
    } else {
        ++relpyErrCounter;
    }
}

void TCal3300::ComPortTriggerTimer(TriggerHandle Handle) {
    if (Handle == TrigCheck) {
        Poll();
    } else if (Handle == TrigCoolDown) {
        EndOfSoak();
    } else if (Handle == TrigIdle) {
        DoIdle();
    } else if (Handle == TrigNoHeat) {
        DoError(TErrors::ErrorH);
    }
}

// A reply answers the oldest request still awaiting one that it fits: a read's reply any read, a
// write's echo the write of its register and value. A controller that answers late (within the
// poll period, and the frames' own time on the line) is thus understood as it meant: the set
// point read back after a locked write is not taken for a temperature, and a set point's echo
// counts though the keypad's unlock went out before it came. A read's reply that fits no request
// is taken as the answer to the last one; an echo that fits none answers nothing, least of all
// a keypad handshake it did not echo.
std::optional<TCal3300::Request> TCal3300::answeredRequest(const modbus::Receipt& receipt) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(receipt.frame[i]); };
    const std::uint8_t function = byte(1);
    const auto fits = [&](const Request& request) {
        if (request.function != function) return false;
        if (function == modbus::kReadHoldingRegisters) return true;
        return receipt.frame.size() >= 6 && request.reg == (byte(2) << 8 | byte(3)) &&
               request.value == (byte(4) << 8 | byte(5));
    };
    const auto answered = std::find_if(outstanding_.begin(), outstanding_.end(), fits);
    if (answered == outstanding_.end()) {
        if (function != modbus::kReadHoldingRegisters) return std::nullopt;
        return Request{ModbusFunction, ModbusParam, 0, runtime_.now()};
    }
    const Request request = *answered;
    // The requests before it went unanswered.
    outstanding_.erase(outstanding_.begin(), answered + 1);
    return request;
}

// Repeats the last read while the controller answers; a whole poll period of silence shows
// "ErrC" and stops the poll until an operation starts it again, unless a run or tune is
// following the heater. A set point 2 owed is tried again instead, once the controller answered.
void TCal3300::Poll() {
    if (FComPort->isLost()) {
        // The poll resumes inside a locked operation's last waits; the operation raises the loss
        // at its next request, so that it is raised once and ends the operation.
        if (LockedOperationInProgress()) return;
        LinkLost();
    }
    if (retryOwedStandby()) {
        StillActive = false;
        return;
    }
    if (!StillActive) {
        setCaption("ErrC");
        if (!std::exchange(silenceTold_, true)) DoError(TErrors::ErrorC);
        // A run or tune follows the heater to its end: through a silence the poll goes on
        // asking, so that the run goes on once the controller answers. Otherwise it stops.
        if (!pollsThroughSilence()) {
            silenceTold_ = false;
            return;
        }
    } else {
        silenceTold_ = false;
    }
    // After a failed write the last request was a keypad write: a set point 2 owed asks for the
    // temperature, to learn whether the controller answers again.
    switch (StandbyOwed() ? cal3300::kTemperature : ModbusParam) {
        case cal3300::kTemperature:
        case cal3300::kTuneControl:
            ReadTemperature();
            break;
        case cal3300::kSetPoint:
            ReadSetPoint();
            break;
        default:
            break;
    }
    TuneStatusStep();
    armTrigger(TrigCheck, kPollTicks);
    StillActive = false;
}

// A locked operation's wait: events keep being dispatched, so replies are handled meanwhile. An
// operation superseded during the wait (an abort, the line closed) stops there: nothing it would
// send next, not even a read, may follow the newer operation's frames.
void TCal3300::Delay(std::uint16_t Seconds, std::uint16_t Milliseconds) {
    runtime_.waitFor(seconds(Seconds) + milliseconds(Milliseconds));
    if (lockedOperationSuperseded()) throw LockedOperationSuperseded{};
}

bool TCal3300::ComPortPresent(int n) {
    return n > 0 && ports_.isPresent(n);
}

void TCal3300::findPorts() {
    for (int n = 1; n <= kLastPortProbed; ++n) {
        if (ComPortPresent(n)) ComList.push_back(std::to_string(n));
    }
    std::sort(ComList.begin(), ComList.end());
}

}  // namespace kyrno
