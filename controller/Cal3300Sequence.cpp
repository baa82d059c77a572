// The heating and tuning sequences: one phase, changed only by enterPhase, advanced by
// temperature replies, the end of a tune, timer triggers and the host's calls, each change
// raising the component's events.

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

// The controller is set and read in tenths of a degree, while a set point stepped on the front
// panel is a sum of tenths in floating point, a hair off the tenth it goes out as: a reading is
// compared with a set point as both are on the wire, so that a heater holding exactly at its
// set point has reached it.
bool atOrAbove(float reading, float setPoint) {
    return tenthsOnWire(reading) >= tenthsOnWire(setPoint);
}

bool atOrBelow(float reading, float setPoint) {
    return tenthsOnWire(reading) <= tenthsOnWire(setPoint);
}

// The tune's status is read on every 11th poll.
constexpr int kPollsBetweenTuneReads = 10;

// Phases that give the controller a new order when entered from another phase: a set point, or
// the end of the line. A locked operation of an older order is cut short by them.
bool ordersTheController(Cal3300Phase from, Cal3300Phase next) {
    switch (next) {
        case Cal3300Phase::Open:
        case Cal3300Phase::Standby:
        case Cal3300Phase::Soaking:
        case Cal3300Phase::Tuning:
        case Cal3300Phase::TuneReadBack:
            return false;
        case Cal3300Phase::Heating:  // not when a soak ends and another may follow
            return from != Cal3300Phase::Soaking;
        case Cal3300Phase::TuneEnding:  // an abort's, not the read-back's end
        case Cal3300Phase::Stopping:
        case Cal3300Phase::Closed:
        case Cal3300Phase::LineLost:
        case Cal3300Phase::SettingUp:
        case Cal3300Phase::CoolingDown:
        case Cal3300Phase::TunePreparing:
            return true;
    }
    return true;
}
}  // namespace

void TCal3300::enterPhase(Cal3300Phase next) {
    const Cal3300Phase from = phase_;
    phase_ = next;
    // Entering the phase it is in orders its set point again.
    if (from == next || ordersTheController(from, next)) ++phaseOrder_;
    switch (next) {
        case Cal3300Phase::Closed:
            Active = false;
            [[fallthrough]];
        case Cal3300Phase::LineLost:
            tuneType = 0;
            TuneSet = false;
            tuneCounter = 0;
            Alerted = false;
            standbyTaken_ = false;
            owedStandby_.reset();
            answer_ = Answer::None;
            forgetRequests();
            break;
        case Cal3300Phase::Open:
            break;
        case Cal3300Phase::SettingUp:
            tuneType = 0;
            TuneSet = false;
            tuneCounter = 0;
            Active = true;
            break;
        case Cal3300Phase::Standby:
            Alerted = false;
            break;
        case Cal3300Phase::Heating:
            tuneType = 0;
            // Set point 1 goes out: a set point 2 owed from before is not sent over it.
            owedStandby_.reset();
            break;
        case Cal3300Phase::Soaking:
            armTrigger(TrigCoolDown, FSoakTime * kTicksPerSoakSecond);
            disarmTrigger(TrigNoHeat);
            break;
        case Cal3300Phase::Stopping:
            disarmTrigger(TrigCoolDown);
            disarmTrigger(TrigNoHeat);
            break;
        case Cal3300Phase::CoolingDown:
            Alerted = false;
            break;
        case Cal3300Phase::TunePreparing:
            TuneSet = false;
            tuneCounter = 0;
            owedStandby_.reset();
            break;
        case Cal3300Phase::Tuning:
            tuneCounter = 0;
            disarmTrigger(TrigNoHeat);
            break;
        case Cal3300Phase::TuneReadBack:
            TuneSet = false;
            tuneCounter = 0;
            // The poll pauses while the tune's values are read back.
            disarmTrigger(TrigCheck);
            break;
        case Cal3300Phase::TuneEnding:
            TuneSet = false;
            tuneCounter = 0;
            disarmTrigger(TrigNoHeat);
            armTrigger(TrigCoolDown, kPollTicks);
            break;
    }
}

bool TCal3300::pollsThroughSilence() const {
    switch (phase_) {
        case Cal3300Phase::Heating:
        case Cal3300Phase::Soaking:
        case Cal3300Phase::Stopping:
        case Cal3300Phase::CoolingDown:
        case Cal3300Phase::TunePreparing:
        case Cal3300Phase::Tuning:
        case Cal3300Phase::TuneEnding:
            return true;
        default:
            return false;
    }
}

bool TCal3300::SequenceStarted() const {
    return phase_ == Cal3300Phase::Heating || phase_ == Cal3300Phase::Soaking;
}

bool TCal3300::HeaterAtStandby() const {
    return standbyTaken_ && !tunning() && !tuneEnd();
}

// Set point 2 is the heater's safe state: its order wins over a locked operation it
// interrupts, which then sends nothing more.
bool TCal3300::orderStandby(Cal3300Phase next, Companions companions, bool retry) {
    if (!retry) owedStandby_.reset();
    enterPhase(next);
    standbyDegrees_ = setPoint2;
    const WriteOutcome outcome = writeSetPointUnderLock(tenthsOnWire(setPoint2), companions);
    if (outcome == WriteOutcome::CutShort) return false;
    if (outcome == WriteOutcome::Taken) {
        standbyTaken_ = true;
        owedStandby_.reset();
    } else {
        oweStandby(outcome, companions);
    }
    return true;
}

void TCal3300::ReturnToStandby() {
    disarmTrigger(TrigCoolDown);
    disarmTrigger(TrigNoHeat);
    switch (phase_) {
        case Cal3300Phase::TunePreparing:
        case Cal3300Phase::Tuning:
        case Cal3300Phase::TuneReadBack:
        case Cal3300Phase::TuneEnding:
            orderStandby(Cal3300Phase::CoolingDown, Companions::TuneStop);
            break;
        case Cal3300Phase::Heating:
        case Cal3300Phase::Soaking:
        case Cal3300Phase::Stopping:
            orderStandby(Cal3300Phase::CoolingDown, Companions::StandbyPid);
            break;
        default:
            orderStandby(phase_, Companions::StandbyPid);
            break;
    }
}

// The ready report waits for set point 2's write to end: the temperature read that ends it is
// handled after this returns.
void TCal3300::Initialse() {
    orderStandby(Cal3300Phase::SettingUp, Companions::StandbyPid);
}

// An abort while set point 1 is being written wins: its own locked write has sent set point 2,
// so this one sends nothing more and nothing of the run it began is armed.
void TCal3300::StartSequence() {
    enterPhase(Cal3300Phase::Heating);
    standbyTaken_ = false;
    const WriteOutcome outcome =
        writeSetPointUnderLock(tenthsOnWire(FSetPoint), Companions::HeatingPid);
    if (outcome == WriteOutcome::CutShort) return;
    if (outcome == WriteOutcome::Failed) lockedWriteFailed();
    enableSelect(false);
    disarmTrigger(TrigIdle);
    armTrigger(TrigNoHeat, kHeatingLimitTicks);
}

// Every temperature reply moves the phase it is in: the soak starts, the tune starts, the
// cool-down nears its end or ends, the set-up is ready.
void TCal3300::CheckTemperature() {
    switch (phase_) {
        case Cal3300Phase::Heating:
            if (!atOrAbove(temperature, FSetPoint)) return;
            enterPhase(Cal3300Phase::Soaking);
            DoStartSoakTime();
            return;
        case Cal3300Phase::TunePreparing:
            // Not inside the target's own write (a late reply): that write sends the tune's
            // command itself when the trap is there already.
            if (LockedOperationInProgress()) return;
            if ((tuneType == 1 && atOrAbove(temperature, FSetPoint)) ||
                (tuneType == 2 && atOrAbove(temperature, setPoint2))) {
                enterPhase(Cal3300Phase::Tuning);
                if (!TuneSet) WriteLockedParameter(kTuneControl, kStartTune);
                enableSelect(false);
            }
            return;
        case Cal3300Phase::CoolingDown:
            // Not before its set point 2 has gone out whole: a reading that comes inside the
            // write (a late reply, a trap that never got hot) waits for the read-back after it.
            if (LockedOperationInProgress()) return;
            if (IgnoreEndTemp || atOrBelow(temperature, standbyDegrees_)) {
                EndOfAnalysis();
            } else if (temperature <= standbyDegrees_ + kNearlyDownDegrees && !Alerted) {
                Alerted = true;
                DoTemperatureDown();
            }
            return;
        case Cal3300Phase::SettingUp:
            // Not before set point 2 has gone out whole.
            if (!atOrAbove(temperature, setPoint2) || LockedOperationInProgress()) return;
            enterPhase(Cal3300Phase::Standby);
            DoReady();
            return;
        default:
            return;
    }
}

// The soak time is over, or the wait after a tune: back to set point 2, or with EndOfSequence
// false another soak when the trap is still hot. The host hears of it first; meanwhile the
// heating is over (an abort clicked then has nothing more to stop) and no cool-down is judged
// before set point 2 has gone out.
void TCal3300::EndOfSoak() {
    const Cal3300Phase from = phase_;
    if (from != Cal3300Phase::Soaking && from != Cal3300Phase::TuneReadBack &&
        from != Cal3300Phase::TuneEnding) {
        return;
    }
    if (!EndOfSequence) {
        DoEndSoakTime();
        if (phase_ == Cal3300Phase::Soaking) enterPhase(Cal3300Phase::Heating);
        return;
    }
    if (from == Cal3300Phase::Soaking) {
        stopHeating();
        return;
    }
    const std::uint64_t order = phaseOrder_;
    DoEndSoakTime();
    if (order != phaseOrder_) return;
    if (orderStandby(Cal3300Phase::CoolingDown, Companions::TuneStop)) enableSelect(false);
}

// Once the operator has stopped the heating, the heating-time limit no longer applies: it would
// report a coil fault for a target the controller no longer seeks.
void TCal3300::Abort() {
    if (!SequenceStarted()) return;
    stopHeating();
}

void TCal3300::stopHeating() {
    enterPhase(Cal3300Phase::Stopping);
    const std::uint64_t order = phaseOrder_;
    DoEndSoakTime();
    // Something newer took the heater over meanwhile (the line closed or lost).
    if (order != phaseOrder_) return;
    if (orderStandby(Cal3300Phase::CoolingDown, Companions::StandbyPid)) enableSelect(false);
}

void TCal3300::EndOfAnalysis() {
    enterPhase(Cal3300Phase::Standby);
    enableSelect(true);
    DoEndAnalysis();
}

void TCal3300::Tune(int Value) {
    enterPhase(Cal3300Phase::TunePreparing);
    tuneType = Value;
    standbyTaken_ = false;
    if (Value == 1 || Value == 2) {
        const float target = Value == 1 ? FSetPoint : setPoint2;
        const WriteOutcome outcome =
            writeSetPointUnderLock(tenthsOnWire(target), Companions::TunePreparation);
        // Aborted while its target was being written: the abort's end of soak takes over.
        if (outcome == WriteOutcome::CutShort) return;
        if (outcome == WriteOutcome::Failed) lockedWriteFailed();
    }
    enableSelect(false);
    disarmTrigger(TrigIdle);
    armTrigger(TrigNoHeat, kHeatingLimitTicks);
}

void TCal3300::TuneStatusStep() {
    if (phase_ != Cal3300Phase::Tuning) return;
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
    enterPhase(Cal3300Phase::TuneReadBack);
    ReadParameter(kBand, 1);
}

// An abort that comes before the tune's target went out ends it all the same: the end of soak
// follows, with set point 2.
void TCal3300::AbortTune() {
    switch (phase_) {
        case Cal3300Phase::Closed:
        case Cal3300Phase::LineLost:
        case Cal3300Phase::Heating:
        case Cal3300Phase::Soaking:
        case Cal3300Phase::Stopping:
        case Cal3300Phase::CoolingDown:
        case Cal3300Phase::TuneEnding:
            return;
        default:
            enterPhase(Cal3300Phase::TuneEnding);
    }
}

// A set point 2 the controller refused or never echoed is owed: tried again only once the
// controller has answered a read since the last try, and a few times at most; meanwhile the
// poll goes on, looking for an answer. A failed write is told once ("ERR1"); giving up is told
// too: "ERR1" stays on the display and the poll pauses until another operation starts it.
void TCal3300::oweStandby(WriteOutcome outcome, Companions companions) {
    if (!owedStandby_) owedStandby_ = OwedStandby{kStandbyRetries, companions};
    OwedStandby& owed = *owedStandby_;
    owed.answered = false;
    if (owed.retriesLeft == 0) {
        showText("ERR1");
        disarmTrigger(TrigCheck);
        DoError(TErrors::Error1);
        return;
    }
    armTrigger(TrigCheck, kPollTicks);
    if (outcome == WriteOutcome::Failed) showText("ERR1");
    if (outcome == WriteOutcome::Failed && !std::exchange(owed.told, true)) {
        DoError(TErrors::Error1);
    }
}

bool TCal3300::retryOwedStandby() {
    if (!StandbyOwed() || !owedStandby_->answered) return false;
    --owedStandby_->retriesLeft;
    orderStandby(phase_, owedStandby_->companions, true);
    return true;
}

}  // namespace kyrno
