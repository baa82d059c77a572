// The heating and tuning sequences: they advance on temperature replies, on the end of a tune,
// on timer triggers and on the host's calls, and raise the component's events.

#include "Cal3300.h"
#include "Cal3300Registers.h"

namespace kyrno {

using namespace cal3300;

namespace {
// The longest the trap may take to reach its target: 9.9 minutes.
constexpr int kHeatingLimitTicks = 10800;
// A tick count per second of soak time.
constexpr int kTicksPerSoakSecond = 18;
// Within this many degrees above set point 2 the cool-down is nearly over.
constexpr float kNearlyDownDegrees = 10.0f;
// The tune's status is read on every 11th poll.
constexpr int kPollsBetweenTuneReads = 10;
}  // namespace

// Set point 2 is the heater's safe state: its write wins over a locked operation it interrupts,
// which then sends nothing more.
void TCal3300::writeSetPoint2() {
    supersedeLockedOperations();
    WriteLockedParameter(kSetPoint, tenthsOnWire(setPoint2));
}

void TCal3300::ReturnToStandby() {
    if (tunning || tuneStarted || TuneSet) tuneEnd = true;
    tunning = false;
    tuneStarted = false;
    TuneSet = false;
    tuneCounter = 0;
    if (SequenceStarted) {
        SoakTimerActive = true;
        sp2Set = true;
    } else if (!tuneEnd) {
        preInit = true;
    }
    disarmTrigger(TrigCoolDown);
    disarmTrigger(TrigNoHeat);
    writeSetPoint2();
}

// The temperature read that ends the locked write is handled after this returns, so it already
// finds Initialising set.
void TCal3300::Initialse() {
    tuneType = 0;
    preInit = true;
    writeSetPoint2();
    Initialising = true;
    Active = true;
}

// An abort while set point 1 is being written wins: its own locked write has sent set point 2,
// so this one sends nothing more and nothing of the run it began is armed.
void TCal3300::StartSequence() {
    tuneType = 0;
    // A set-up still waiting for set point 2 is over: no ready report comes inside the run.
    Initialising = false;
    SequenceStarted = true;
    const std::uint64_t serial = operationSerial_;
    WriteSetPoint(tenthsOnWire(FSetPoint));
    if (serial != operationSerial_) return;
    enableSelect(false);
    disarmTrigger(TrigIdle);
    armTrigger(TrigNoHeat, kHeatingLimitTicks);
}

// Every temperature reply, in this order: start of soak, start of tune, cool-down, ready.
void TCal3300::CheckTemperature() {
    if (temperature >= FSetPoint && !SoakTimerActive && SequenceStarted) {
        SoakTimerActive = true;
        armTrigger(TrigCoolDown, FSoakTime * kTicksPerSoakSecond);
        disarmTrigger(TrigNoHeat);
        DoStartSoakTime();
    }
    if (tunning && !tuneStarted &&
        ((tuneType == 1 && temperature >= FSetPoint) ||
         (tuneType == 2 && temperature >= setPoint2))) {
        tuneStarted = true;
        if (!TuneSet) WriteLockedParameter(kTuneControl, kStartTune);
        enableSelect(false);
        disarmTrigger(TrigNoHeat);
    }
    if (sp2Set) {
        if (IgnoreEndTemp) {
            EndOfAnalysis();
        } else if (temperature > setPoint2) {
            if (temperature <= setPoint2 + kNearlyDownDegrees && !Alerted) {
                Alerted = true;
                DoTemperatureDown();
            }
        } else {
            EndOfAnalysis();
        }
    }
    if (Initialising && temperature >= setPoint2) {
        Initialising = false;
        DoReady();
    }
}

// The soak time is over, or the wait after a tune: back to set point 2, or with EndOfSequence
// false another soak when the trap is still hot.
void TCal3300::EndOfSoak() {
    DoEndSoakTime();
    if (EndOfSequence) {
        sp2Set = true;
        writeSetPoint2();
        enableSelect(false);
    } else {
        SoakTimerActive = false;
    }
}

// Once the operator has stopped the heating, the heating-time limit no longer applies: it would
// report a coil fault for a target the controller no longer seeks. A sequence that has already
// ended (its cool-down over while the host handled the abort) is not ended once more: set point
// 2 went out with its soak's end.
void TCal3300::Abort() {
    if (!SequenceStarted) return;
    supersedeLockedOperations();
    if (SoakTimerActive) {
        disarmTrigger(TrigCoolDown);
    } else {
        SoakTimerActive = true;
    }
    disarmTrigger(TrigNoHeat);
    DoEndSoakTime();
    if (!SequenceStarted) return;
    sp2Set = true;
    writeSetPoint2();
}

void TCal3300::EndOfAnalysis() {
    sp2Set = false;
    Alerted = false;
    SoakTimerActive = false;
    SequenceStarted = false;
    enableSelect(true);
    tuneEnd = false;
    DoEndAnalysis();
}

void TCal3300::Tune(int Value) {
    Initialising = false;
    tunning = true;
    tuneType = Value;
    const std::uint64_t serial = operationSerial_;
    if (Value == 1) {
        WriteLockedParameter(kSetPoint, tenthsOnWire(FSetPoint));
    } else if (Value == 2) {
        writeSetPoint2();
    }
    // Aborted while its target was being written: the abort's end of soak takes over.
    if (serial != operationSerial_) return;
    enableSelect(false);
    disarmTrigger(TrigIdle);
    armTrigger(TrigNoHeat, kHeatingLimitTicks);
}

void TCal3300::TuneStatusStep() {
    if (!tuneStarted) return;
    if (tuneCounter < kPollsBetweenTuneReads) {
        ++tuneCounter;
        return;
    }
    // A pause of the poll's own, not a locked operation's wait.
    runtime_.waitFor(milliseconds(100));
    ReadTuneStatus();
    tuneCounter = 0;
}

// The controller ended its tune: the poll pauses while the new PID values are read back, each
// reply asking for the next; the last one starts the short wait before set point 2.
void TCal3300::EndOfTune() {
    tuneStarted = false;
    tunning = false;
    tuneCounter = 0;
    TuneSet = false;
    tuneEnd = true;
    disarmTrigger(TrigCheck);
    ReadParameter(kBand, 1);
}

void TCal3300::AbortTune() {
    supersedeLockedOperations();
    tunning = false;
    tuneStarted = false;
    tuneCounter = 0;
    TuneSet = false;
    tuneEnd = true;
    disarmTrigger(TrigNoHeat);
    armTrigger(TrigCoolDown, kPollTicks);
}

bool TCal3300::HeaterAtStandby() const {
    return standbyWritten_ && !tunning && !tuneStarted && !tuneEnd;
}

void TCal3300::resetSequence() {
    Initialising = false;
    preInit = false;
    SequenceStarted = false;
    SoakTimerActive = false;
    sp2Set = false;
    Alerted = false;
    tunning = false;
    tuneStarted = false;
    tuneEnd = false;
    TuneSet = false;
    tuneCounter = 0;
    standbyWritten_ = false;
    standbyOwed_ = false;
    answer_ = Answer::None;
}

}  // namespace kyrno
