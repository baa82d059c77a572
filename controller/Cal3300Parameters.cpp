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

// A write echo passes through here too, as a reply to the register it wrote: the echo's bytes 3
// and 4 are the register's low byte and the value's high byte, which is why the echo of a set
// point never reaches the display and the echo of a tune command never ends a tune.
void TCal3300::HandleReply(const Request& request, std::uint16_t value) {
    const bool read = request.function == modbus::kReadHoldingRegisters;
    if (read && owedStandby_) owedStandby_->answered = true;
    switch (request.reg) {
        case kTemperature:
            temperature = static_cast<float>(value) / 10.0f;
            showText(degreesText(temperature));
            DoTemperature(temperature);
            CheckTemperature();
            break;
        case kSetPoint: {
            if (!read) setPointEchoed_ = true;
            const float setPoint = static_cast<float>(value) / 10.0f;
            if (setPoint <= kHighestSetPointShown) showText(degreesText(setPoint));
            break;
        }
        case kBand:
            if (storeTuneValue(request, &TTuneRec::Band, value)) ReadParameter(kIntegral, 1);
            break;
        case kIntegral:
            if (storeTuneValue(request, &TTuneRec::Intt, value)) ReadParameter(kDerivative, 1);
            break;
        case kDerivative:
            if (storeTuneValue(request, &TTuneRec::Dert, value)) ReadParameter(kCycleTime, 1);
            break;
        case kCycleTime:
            if (storeTuneValue(request, &TTuneRec::Cyct, value)) {
                armTrigger(TrigCoolDown, kPollTicks);
            }
            break;
        case kParkLock:
            tempByte = static_cast<std::uint8_t>(value & 0xFF);
            InitSetpoint = true;
            break;
        case kTuneControl:
            if (phase_ == Cal3300Phase::Tuning && value == kStopTune) EndOfTune();
            break;
        case kKeypadCommand:
        case kLockConfirm:
        case kUnlockConfirm:
            // Only the echo of the handshake's step in progress acknowledges it: a late echo of
            // the step before must not pass for a lock the controller refused.
            if (request.reg == ModbusParam) SecurityAck = true;
            break;
        default:
            break;
    }
}

// Only a read brings a PID value back: the echo of a write of the same register (a locked
// write's PID set, while a tune is on) is no read-back and must not end the tune's wait.
bool TCal3300::storeTuneValue(const Request& request, std::int32_t TTuneRec::*field,
                              std::uint16_t value) {
    if (request.function != modbus::kReadHoldingRegisters) return false;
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
    standbyTaken_ = false;
    // The limited set point is what the heater gets, never more than MaxSP1.
    if (writeSetPointUnderLock(tenthsOnWire(FSetPoint), Companions::None) == WriteOutcome::Failed) {
        lockedWriteFailed();
    }
}

void TCal3300::lockedWriteFailed() {
    showText("ERR1");
    DoError(TErrors::Error1);
}

// A register other than the set point, alone under the keypad lock.
void TCal3300::WriteLockedParameter(std::uint16_t Register, std::uint16_t Value) {
    bool done = true;
    runLockedOperation([&] { done = lockedWrite(Register, Value, Companions::None); });
    if (!done) lockedWriteFailed();
}

TCal3300::WriteOutcome TCal3300::writeSetPointUnderLock(std::uint16_t tenths,
                                                        Companions companions) {
    WriteOutcome outcome = WriteOutcome::CutShort;
    runLockedOperation([&] {
        setPointEchoed_ = false;
        const bool done = lockedWrite(kSetPoint, tenths, companions);
        outcome = !done             ? WriteOutcome::Failed
                  : setPointEchoed_ ? WriteOutcome::Taken
                                    : WriteOutcome::Unechoed;
    });
    return outcome;
}

// Locks the keypad, writes the companions the phase calls for and then the register, unlocks,
// and reads the set point and the temperature back before the poll resumes. The lock and the
// unlock are each tried up to 16 times in a row. A newer order during the waits cuts it short:
// it then stops where it is, as the newer operation has taken over the keypad, the display and
// the poll.
bool TCal3300::lockedWrite(std::uint16_t Register, std::uint16_t Value, Companions companions) {
    retryCounter = 0;
    disarmTrigger(TrigCheck);
    showText("LOCK");
    setGauge(10);
    const bool done = underKeypadLock({
        .writes =
            [&] {
                setGauge(35);
                writeCompanions(companions);
                WriteParameter(Register, Value, 65, 500, 0);
                // The tune starts at once when the trap is at its target already.
                if (companions == Companions::TunePreparation &&
                    ((tuneType == 1 && temperature >= FSetPoint) ||
                     (tuneType == 2 && temperature >= setPoint2))) {
                    WriteParameter(kTuneControl, kStartTune, 75, 500, 0);
                    TuneSet = true;
                }
            },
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
    setGauge(0);
    return done;
}

// What goes with a set point under the same keypad lock: set point 1 with its PID set and the
// ramp as set, set point 2 with its PID set and the ramp off, a tune's target with the tune's
// band and cycle time, the end of a tune with the tune stopped and set point 2's PID set.
void TCal3300::writeCompanions(Companions companions) {
    switch (companions) {
        case Companions::None:
            break;
        case Companions::HeatingPid:
            writeTuneValues(Sp1TuneVals, 45);
            if (FRampOn) WriteParameter(kRampSwitch, 1, 55, 500, 0);
            break;
        case Companions::StandbyPid:
            writeTuneValues(Sp2TuneVals, 45);
            WriteParameter(kRampSwitch, 0, 45, 500, 0);
            break;
        case Companions::TunePreparation: {
            // The tune's settings go out with no PID set of its own in force.
            const int type = std::exchange(tuneType, 0);
            WriteParameter(kBand, kTuneBand, 45, 500, 0);
            WriteParameter(kCycleTime, kTuneCycleTime, 45, 500, 0);
            tuneType = type;
            break;
        }
        case Companions::TuneStop:
            tuneType = 0;
            WriteParameter(kTuneControl, kStopTune, 45, 500, 0);
            writeTuneValues(Sp2TuneVals, 45);
            break;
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
