// The run's stage: the one place it changes. The run flags are read from it; the controller
// panel's menus, the lamps and the run record's start and end lines follow each change here,
// and nowhere else.
#include <QAction>

#include "Cal3300.h"
#include "MivraForm.h"
#include "OperatorMessages.h"
#include "StatusLight.h"

namespace kyrno {

namespace {
const char* runKind(int tuneType) {
    return tuneType == 1 ? "tune SP1" : "tune SP2";
}
}  // namespace

void TMivraForm::enterStage(RunStage next) {
    const RunStage from = stage_;
    // A run ends with its one outcome line as it leaves its stages.
    if (isRunStage(from) && !isRunStage(next)) recordEvent(RunEvent::RunEnd, runOutcome());
    stage_ = next;
    if (isRunStage(next) && !isRunStage(from)) {
        runRecord_.startRun();
        ++runsStarted_;
        runEndCause_.clear();
        runError_.clear();
        detectorFollowed_ = DetectorFollowed::Throughout;
        soakRecorded_ = false;
        recordEvent(RunEvent::RunStart,
                    next == RunStage::TrapStarting ? "trap" : runKind(tuneType));
    }
    switch (next) {
        case RunStage::Closed:
            SetRunState(RunState::LinkClosed);
            break;
        case RunStage::SettingUp:
            SetRunState(RunState::SettingUp);
            break;
        case RunStage::NotReady:
            SetRunState(RunState::SetUpTimedOut);
            // A run its controller gave up on leaves the line open and answering: it may close.
            if (isRunStage(from)) CloseComms1->setEnabled(true);
            if (trap_ == RunTrap::In && !isRunStage(from)) trap_ = RunTrap::Out;
            break;
        case RunStage::Ready:
            if (isRunStage(from)) {
                EndOfSeq = true;
                SetRunState(RunState::RunOver);
            } else if (trap_ == RunTrap::In) {
                // Set up afresh: the last run's trap, still in, counts as a new one.
                trap_ = RunTrap::Out;
            }
            break;
        case RunStage::Resting:
            SetRunState(RunState::ControllerIdle);
            break;
        case RunStage::TrapStarting:
            // Before anything waits, so that replies handled meanwhile start no second run.
            EndOfSeq = false;
            trap_ = RunTrap::In;
            SetRunState(RunState::TrapRun);
            break;
        case RunStage::TrapHeating:
            pdsLighttHeat->setLit(true);
            break;
        case RunStage::TrapSoaking:
            ApdsLightSTime->setLit(true);
            break;
        case RunStage::TrapCooling:
            ApdsLightSTime->setLit(false);
            break;
        case RunStage::Tuning:
            SetRunState(RunState::Tuning);
            break;
        case RunStage::TuneAborting:
            break;
    }
    if (isRunStage(from) && !isRunStage(next)) {
        ApdsLightSTime->setLit(false);
        pdsLighttHeat->setLit(false);
        Abort1->setEnabled(false);
    }
}

bool TMivraForm::instrumentInUse() const {
    return (isRunStage(stage_) && !Cal33001->StandbyGivenUp()) ||
           Cal33001->LockedOperationInProgress();
}

void TMivraForm::endRunWithoutController(std::string_view why, std::string_view outcome,
                                         RunStage next) {
    if (isRunStage(stage_)) {
        warnHeaterMayBeHot(!Cal33001->HeaterAtStandby());
        if (trap_ == RunTrap::In) trap_ = RunTrap::MustComeOut;
        recordEvent(RunEvent::Abort, why);
        if (runEndCause_.empty()) runEndCause_ = outcome;
    }
    OkCounter = 0;
    enterStage(next);
}

// The trap is out: a trap run's heating stops (a controller whose line was lost has nothing to
// abort), and the next trap is a new one. A tune's trap is none of the run's.
void TMivraForm::trapReportedOut() {
    if (tunning()) return;
    trap_ = RunTrap::Out;
    if (isTrapHeating(stage_) && !Cal33001->LineLost()) {
        runEndCause_ = "trap removed";
        enterStage(RunStage::TrapCooling);
        recordEvent(RunEvent::Abort, "trap removed");
        Cal33001->Abort();
    }
}

// One whose line was lost, or that never ended (the program killed), may also have left the
// heater at set point 1; a program that ended during a run sent it set point 2 first.
void TMivraForm::recallInterruptedRun() {
    const std::vector<RecordedRun>& runs = runHistory_.runs();
    if (runs.empty()) return;
    const RecordedRun& last = runs.back();
    const std::string_view cause = outcomeCause(last.outcome);
    const bool lineLost = cause == "line lost";
    if (!lineLost && cause != "program ended") return;
    if (last.kind == "trap" && trap_ == RunTrap::Out) trap_ = RunTrap::MustComeOut;
    if (lineLost) warnHeaterMayBeHot(true);
}

}  // namespace kyrno
