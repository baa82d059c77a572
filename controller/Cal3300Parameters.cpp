// The controller's registers: what each good reply means, the keypad handshakes, and every
// change of the controller's settings, made under the keypad lock.

#include "Cal3300.h"
#include "Cal3300Registers.h"

namespace kyrno {

using namespace cal3300;

namespace {
// Replies to a set-point read above this are write echoes, not set points.
constexpr float kHighestSetPointShown = 3000.0f;
}  // namespace

void TCal3300::ReadTemperature() {
    ReadParameter(kTemperature, 1);
}

void TCal3300::ReadSetPoint() {
    ReadParameter(kSetPoint, 1);
}

void TCal3300::ReadTuneStatus() {
    ReadParameter(kTuneControl, 1);
}

// A write echo passes through here too, as a reply to the register just written: the echo's
// bytes 3 and 4 are the register's low byte and the value's high byte, which is why the echo of
// a set point never reaches the display and the echo of a tune command never ends a tune.
void TCal3300::HandleReply(std::uint16_t value) {
    switch (ModbusParam) {
        case kTemperature:
            temperature = static_cast<float>(value) / 10.0f;
            showText(degreesText(temperature));
            DoTemperature(temperature);
            CheckTemperature();
            break;
        case kSetPoint: {
            if (ModbusFunction == modbus::kWriteSingleRegister) setPointEchoed_ = true;
            const float setPoint = static_cast<float>(value) / 10.0f;
            if (setPoint <= kHighestSetPointShown) showText(degreesText(setPoint));
            break;
        }
        case kBand:
            if (storeTuneValue(&TTuneRec::Band, value)) ReadParameter(kIntegral, 1);
            break;
        case kIntegral:
            if (storeTuneValue(&TTuneRec::Intt, value)) ReadParameter(kDerivative, 1);
            break;
        case kDerivative:
            if (storeTuneValue(&TTuneRec::Dert, value)) ReadParameter(kCycleTime, 1);
            break;
        case kCycleTime:
            if (storeTuneValue(&TTuneRec::Cyct, value)) armTrigger(TrigCoolDown, kPollTicks);
            break;
        case kParkLock:
            tempByte = static_cast<std::uint8_t>(value & 0xFF);
            InitSetpoint = true;
            break;
        case kTuneControl:
            if (tuneStarted && value == kStopTune) EndOfTune();
            break;
        case kKeypadCommand:
        case kLockConfirm:
        case kUnlockConfirm:
            SecurityAck = true;
            break;
        default:
            break;
    }
}

// Only a read brings a PID value back: the echo of a write of the same register (a locked
// write's PID set, while a tune is on) is no read-back and must not end the tune's wait.
bool TCal3300::storeTuneValue(std::int32_t TTuneRec::*field, std::uint16_t value) {
    if (ModbusFunction != modbus::kReadHoldingRegisters) return false;
    TTuneRec* record = tuneType == 1 ? &Sp1TuneVals : tuneType == 2 ? &Sp2TuneVals : nullptr;
    if (record == nullptr) return false;
    record->*field = value;
    return true;
}

void TCal3300::writeTuneValues(const TTuneRec& values, int progress) {
    // Only the low 16 bits of each value go on the wire.
    WriteParameter(kBand, static_cast<std::uint16_t>(values.Band), progress, 500, 0);
    WriteParameter(kIntegral, static_cast<std::uint16_t>(values.Intt), progress, 500, 0);
    WriteParameter(kDerivative, static_cast<std::uint16_t>(values.Dert), progress, 500, 0);
    WriteParameter(kCycleTime, static_cast<std::uint16_t>(values.Cyct), progress, 500, 0);
}

void TCal3300::WriteSetPoint(std::uint16_t SetVal) {
    setSetPoint(static_cast<float>(SetVal) / 10.0f);
    // The limited set point is what the heater gets, never more than MaxSP1.
    WriteLockedParameter(kSetPoint, tenthsOnWire(FSetPoint));
}

// Locks the keypad, writes what the sequence's flags call for and then the register, unlocks,
// and reads the set point and the temperature back before the poll resumes. The lock and the
// unlock are each tried up to 16 times in a row; failing that, "ERR1".
// An abort or a closing of the line during the waits supersedes it: it then stops where it is,
// as the newer operation has taken over the keypad, the display and the poll.
void TCal3300::WriteLockedParameter(std::uint16_t Register, std::uint16_t Value) {
    struct SetPointWrite {
        int& count;
        const bool counted;
        ~SetPointWrite() {
            if (counted) --count;
        }
    } const setPointWrite{setPointWrites_, Register == kSetPoint};
    if (Register == kSetPoint) {
        ++setPointWrites_;
        standbyWritten_ = false;
    }
    retryCounter = 0;
    runLockedOperation([&] {
        disarmTrigger(TrigCheck);
        showText("LOCK");
        setGauge(10);
        // A stop of the tune that the unlock did not confirm is sent again with the next write.
        bool stopTuneSent = false;
        const bool done = underKeypadLock({
            .writes = [&] { writeUnderLock(Register, Value, stopTuneSent); },
            .beforeUnlock = [this] { showText("UNLO"); },
            .afterUnlock =
                [this] {
                    setGauge(75);
                    Delay(0, 200);
                    ReadSetPoint();
                    setGauge(95);
                    Delay(0, 200);
                    setGauge(100);
                    ReadTemperature();
                    armTrigger(TrigCheck, kPollTicks);
                },
        });
        const bool standby = Register == kSetPoint && Value == tenthsOnWire(setPoint2);
        if (done && Register == kSetPoint) {
            // A set point 2 the controller did not echo (refused, or lost on the line) is owed.
            standbyWritten_ = standby && setPointEchoed_;
            standbyOwed_ = standby && !setPointEchoed_;
        }
        if (!done) {
            if (stopTuneSent) tuneEnd = true;
            showText("ERR1");
            // The heater's safe state is not given up on: tried again a poll period on.
            if (standby) armTrigger(TrigCheck, kPollTicks);
            if (!standby || !std::exchange(standbyOwed_, true)) DoError(TErrors::Error1);
        }
        setGauge(0);
    });
}

// The writes of a locked write once the keypad is locked: the PID set and ramp the sequence's
// phase calls for, the tune's own settings or its stop, then the register itself.
void TCal3300::writeUnderLock(std::uint16_t Register, std::uint16_t Value, bool& stopTuneSent) {
    setGauge(35);
    if (SequenceStarted && !sp2Set) {
        writeTuneValues(Sp1TuneVals, 45);
        if (FRampOn) WriteParameter(kRampSwitch, 1, 55, 500, 0);
    } else if (SequenceStarted) {
        writeTuneValues(Sp2TuneVals, 45);
        WriteParameter(kRampSwitch, 0, 45, 500, 0);
    }
    if (preInit) {
        preInit = false;
        writeTuneValues(Sp2TuneVals, 45);
        WriteParameter(kRampSwitch, 0, 45, 500, 0);
    }
    if (tunning && !tuneStarted) {
        WriteParameter(kBand, kTuneBand, 45, 500, 0);
        WriteParameter(kCycleTime, kTuneCycleTime, 45, 500, 0);
    }
    if (tuneEnd) {
        tuneEnd = false;
        stopTuneSent = true;
        tuneType = 0;
        WriteParameter(kTuneControl, kStopTune, 45, 500, 0);
        writeTuneValues(Sp2TuneVals, 45);
    }
    setPointEchoed_ = false;
    WriteParameter(Register, Value, 65, 500, 0);
    if (tunning && !tuneStarted) {
        if ((tuneType == 1 && temperature >= FSetPoint) ||
            (tuneType == 2 && temperature >= setPoint2)) {
            WriteParameter(kTuneControl, kStartTune, 75, 500, 0);
            TuneSet = true;
        }
    }
}

bool TCal3300::WriteLevelParameters(int Level) {
    switch (Level) {
        case 1:
            showText("LEV1");
            WriteParameter(kLevel1Register408, 4, 15, 500, 0);
            WriteParameter(kLevel1Register409, 1, 20, 500, 0);
            WriteParameter(kLevel1Register413, 2, 25, 500, 0);
            WriteParameter(kMaxSetPoint, tenthsOnWire(static_cast<float>(MaxSP1)), 30, 500, 0);
            WriteParameter(kLevel1Register150, 0, 35, 500, 0);
            setGauge(40);
            return true;
        case 2:
            showText("LEV2");
            WriteParameter(kLevel2Enable, 1, 50, 500, 0);
            WriteParameter(kCycleTime, 1, 55, 500, 0);
            WriteParameter(kLevel2Register398, 0, 60, 500, 0);
            return true;
        case 3:
            showText("LEV3");
            WriteParameter(kLevel3Register415, 0, 70, 500, 0);
            WriteParameter(kLevel3Register416, 0, 75, 500, 0);
            WriteCoil(kLevel3Coil, modbus::kCoilOn);
            return true;
        default:
            return false;
    }
}

// The fixed configuration, under the keypad lock, then the park-lock release. The attempts go
// on from the count the last locked operation left: after a failed one, a single failed lock
// ends this with "ERR3".
void TCal3300::SetParameters() {
    runLockedOperation([this] {
        tuneType = 0;
        disarmTrigger(TrigCheck);
        showText("LOCK");
        setGauge(10);
        const bool done = underKeypadLock({
            .writes =
                [this] {
                    if (WriteLevelParameters(1) && WriteLevelParameters(2)) WriteLevelParameters(3);
                    Delay(0, 500);
                    setGauge(80);
                },
            .afterUnlock =
                [this] {
                    showText("UNLO");
                    setGauge(85);
                    ReadSetPoint();
                    Delay(0, 200);
                    ReadTemperature();
                    armTrigger(TrigCheck, kPollTicks);
                    setGauge(90);
                },
        });
        if (done) {
            setGauge(95);
            Delay(2, 0);
            if (ReleaseLock()) {
                setGauge(100);
            } else {
                showText("ERR4");
                DoError(TErrors::Error4);
            }
        } else {
            showText("ERR3");
            DoError(TErrors::Error3);
        }
        setGauge(0);
    });
}

// Reads register 293 and writes it back with the release bit set in its low byte. False when
// the controller has never answered a read of it; the outcome of the write does not count.
bool TCal3300::ReleaseLock() {
    showText("PARK");
    ReadParameter(kParkLock, 1);
    Delay(1, 0);
    if (!InitSetpoint) return false;
    tempByte |= kParkLockRelease;
    WriteLockedParameter(kParkLock, tempByte);
    Delay(0, 500);
    ReadTemperature();
    return true;
}

}  // namespace kyrno
