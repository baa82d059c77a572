// Trap runs: switching the accessory on and off, setting the controller up behind the wait
// dialog, starting a heating sequence when a trap is inserted, following the sequence's events
// with lamps, detector commands and the operator's prompts, and the controller panel's entries.
//
// Handlers run inside each other's waits (command pacing, the controller's locked writes, the
// wait dialog, message boxes); the order of their steps guards against that: flags are set
// before a wait starts.
#include <QLabel>
#include <limits>

#include "Cal3300.h"
#include "InitialisingDlg.h"
#include "MivraForm.h"
#include "OperatorMessages.h"
#include "StatusLight.h"

namespace kyrno {

namespace {

// The controller gets 59.4 s to come to its standby set point; after one of its errors during
// the set-up the wait ends about a second later.
constexpr int kInitialisationTicks = 1080;
constexpr int kInitialisationCutShortTicks = 18;
// A standby set point above this keeps the trap hot between runs.
constexpr float kHotStandby = 40.0f;
// A termination request waits at most this long for the heater to stand by.
constexpr Duration kEndingLimit = seconds(15);
constexpr Duration kEndingCheck = milliseconds(100);

// The controller's error as its display names it; ErrorH has no text there.
std::string errorName(TErrors error) {
    switch (error) {
        case TErrors::Error1:
            return "ERR1";
        case TErrors::Error2:
            return "ERR2";
        case TErrors::Error3:
            return "ERR3";
        case TErrors::Error4:
            return "ERR4";
        case TErrors::Error5:
            return "ERR5";
        case TErrors::ErrorC:
            return "ErrC";
        case TErrors::ErrorH:
            return "heating too slow";
    }
    return "unknown";
}

}  // namespace

std::exception_ptr TMivraForm::failureOf(const std::function<void()>& step) {
    try {
        step();
    } catch (const std::exception&) {
        return std::current_exception();
    }
    return nullptr;
}

bool TMivraForm::gasesPresent() const {
    return Label1->text() == "Present" && Label2->text() == "Present";
}

std::string TMivraForm::standbyCommand() const {
    return Cal33001->setPoint2 > kHotStandby ? detector::kStandbyHot : detector::kStandbyCool;
}

void TMivraForm::armInitialisationLimit(int ticks) {
    // The detector line makes its triggers when it opens; a line never opened has none yet.
    if (TrigInit == 0) TrigInit = Port->addTimerTrigger();
    Port->setTimerTrigger(TrigInit, ticks, true);
}

// The menu has already inverted the check mark.
void TMivraForm::UseCal33001Click() {
    if (UseCal33001->isChecked()) {
        applyTesqHeight(true);
        ReadCal3300Settings();
        return;
    }
    // A tuning run holds the heater as a trap run does, and so does a run's cool-down with its
    // trap already out: the accessory stays until it ends.
    if (SampleIn() || instrumentInUse()) {
        platform_.dialogs.showMessage(BoxKind::Warning, messages::kInUse);
        UseCal33001->setChecked(true);
        return;
    }
    applyTesqHeight(false);
    if (Cal33001->Active) CloseComms1Click();
}

// A run or tune in progress keeps its link as it is: setting the controller up again would
// change its set point under it. So does a change of its settings still being written.
bool TMivraForm::refuseWhileRunning() {
    if (!instrumentInUse()) return false;
    platform_.dialogs.showMessage(BoxKind::Information, messages::kInUse);
    return true;
}

void TMivraForm::OpenCOM1Click() {
    if (refuseWhileRunning()) return;
    if (!gasesPresent()) {
        platform_.dialogs.showMessage(BoxKind::Error, messages::kGasesMissing);
        return;
    }
    if (!Cal33001->OpenComPort()) return;
    recordEvent(RunEvent::Open);
    // Set up afresh: no run starts before the controller is ready again.
    enterStage(RunStage::SettingUp);
    armInitialisationLimit(kInitialisationTicks);
    if (!frmInitialising) showWaitDialog();
}

void TMivraForm::Idle1Click() {
    if (refuseWhileRunning()) return;
    if (!gasesPresent()) {
        platform_.dialogs.showMessage(BoxKind::Error, messages::kGasesMissing);
        return;
    }
    enterStage(RunStage::SettingUp);
    armInitialisationLimit(kInitialisationTicks);
    if (!frmInitialising) showWaitDialog();
    // The menus of a link being set up once the wait is over, however it ended.
    SetRunState(RunState::SettingUp);
}

// Stays until the controller is ready or the set-up time is up; the dialog starts the set-up.
void TMivraForm::showWaitDialog() {
    TfrmInitialising dialog(
        platform_.runtime, [this] { InitialiseController(); }, this);
    frmInitialising = &dialog;
    platform_.dialogs.runModal(dialog);
    frmInitialising = nullptr;
}

void TMivraForm::InitialiseController() {
    Cal33001->Initialse();
    Command = standbyCommand();
    // A detector line that is gone, or that the operator left closed, does without the command.
    try {
        Port->write(Command + detector::kCarriageReturn);
    } catch (const SerialPortError&) {
        if (Port->isOpen() && !Port->isLost()) throw;
    }
}

void TMivraForm::endProgram() {
    if (ending_ != Ending::None) {
        finishEnding();
        return;
    }
    ending_ = Ending::Requested;
    if (!Cal33001->LineOpen() || Cal33001->HeaterAtStandby()) {
        finishEnding();
        return;
    }
    endingLimit_ = platform_.runtime.startTimer(kEndingLimit, [this] { finishEnding(); });
    watchEnding();
    if (stage_ == RunStage::Tuning) {
        abortTune("program ended", "program ended");
    } else if (isTrapHeating(stage_)) {
        abortTrapRun("program ended", "program ended");
    } else if (!Cal33001->LockedOperationInProgress()) {
        // Set point 2 did not go through (the controller failed to answer then): once more.
        Cal33001->ReturnToStandby();
    }
}

// Looks again every 100 ms: the abort's locked write, or the one already under way, ends inside
// waits this handler may itself be waiting in.
void TMivraForm::watchEnding() {
    endingCheck_ = platform_.runtime.startTimer(kEndingCheck, [this] {
        endingCheck_ = 0;
        if (!Cal33001->LineOpen() || Cal33001->HeaterAtStandby()) {
            finishEnding();
        } else {
            watchEnding();
        }
    });
}

// Inside a close request still being answered the window cannot close again: the waits are
// abandoned instead, so that request unwinds at once and finds the program ending.
void TMivraForm::finishEnding() {
    platform_.runtime.cancelTimer(endingLimit_);
    platform_.runtime.cancelTimer(endingCheck_);
    endingLimit_ = endingCheck_ = 0;
    ending_ = Ending::Now;
    if (queryingClose_) {
        platform_.runtime.abandonWaits();
        return;
    }
    close();
}

void TMivraForm::Cal33001Ready() {
    if (frmInitialising) endSetUpWait();
    warnHeaterMayBeHot(false);
    recordEvent(RunEvent::Ready);
    SendRunCommand(detector::kStatusQuery);
    // A tune started, a new set-up, or the line closed or lost while the query was paced: that
    // stands, and the report is stale.
    if (isRunStage(stage_) || Cal33001->phase() != Cal3300Phase::Standby) return;
    enterStage(RunStage::Ready);
    OkCounter = 0;
}

void TMivraForm::endSetUpWait() {
    if (frmInitialising) frmInitialising->finish();
    if (TrigInit != 0) Port->setTimerTrigger(TrigInit, 0, false);
}

// The set-up wait ended without the controller coming ready: its time ran out, or it was cut
// short after a controller error. The flags go first, so a ready report that arrives during the
// status query's wait stands.
void TMivraForm::InitialisationTimedOut() {
    if (frmInitialising) frmInitialising->finish();
    enterStage(RunStage::NotReady);
    OkCounter = 0;
    SendRunCommand(detector::kStatusQuery);
}

void TMivraForm::Cal33001Idle() {
    enterStage(RunStage::Resting);
    SendRunCommand(detector::kHeaterIdle);
}

// A run still held by the link (its set point 2 refused, say) ends with it, the heater sent to
// set point 2 first while the controller can still hear it. The link is closed before the
// detector's command waits: a trap counted in meanwhile starts no run on it.
void TMivraForm::CloseComms1Click() {
    // Closing inside a change of the controller's settings would cut it short: set point 2
    // half sent, say, just after a run ended.
    if (Cal33001->LockedOperationInProgress() && !isRunStage(stage_)) {
        platform_.dialogs.showMessage(BoxKind::Information, messages::kInUse);
        return;
    }
    if (isRunStage(stage_)) {
        if (Cal33001->LineOpen() && !Cal33001->HeaterAtStandby()) Cal33001->ReturnToStandby();
    }
    const bool lineOpen = Cal33001->LineOpen();
    endRunWithoutController("link closed", "aborted by the operator", RunStage::Closed);
    // A line already lost has had its close.
    if (lineOpen) recordEvent(RunEvent::Close, "operator");
    Cal33001->CloseComPort();
    endSetUpWait();
    SendRunCommand(detector::kHeaterIdle);
}

void TMivraForm::ReadSetpoint1Click() {
    Cal33001->ReadSetPoint();
    Delay(3, 0);
    // A line lost or closed meanwhile (its loss already told) has nothing more to read.
    if (!Cal33001->LineOpen()) return;
    Cal33001->ReadTemperature();
}

void TMivraForm::ReadTemperature1Click() {
    Cal33001->ReadTemperature();
}

// Not inside a change of the set point, nor inside its own writes, whose keypad lock it would
// release; a line lost or closed meanwhile keeps the menus of a closed link.
void TMivraForm::ResetParameters1Click() {
    if (refuseWhileRunning()) return;
    SetRunState(RunState::WritingParameters);
    const std::exception_ptr failure = failureOf([this] { Cal33001->SetParameters(); });
    SetRunState(Cal33001->LineOpen() ? RunState::ParametersWritten : RunState::LinkClosed);
    if (failure) std::rethrow_exception(failure);
}

// A run aborted while its set point was being written (the trap pulled, "Abort") is over
// before it began: it neither lights "Hot" nor tells the detector it started. Nor does a run
// start inside another change of the controller's settings, nor before the last run has ended.
void TMivraForm::StartTrapRun() {
    if (!Cal33001->Active || !UseCal33001->isChecked() || instrumentInUse() || isRunStage(stage_)) {
        return;
    }
    enterStage(RunStage::TrapStarting);
    Cal33001->StartSequence();
    // A trap already at set point 1 (a "Clean" run) may be soaking by now.
    if (stage_ == RunStage::TrapStarting) {
        enterStage(RunStage::TrapHeating);
    } else if (stage_ == RunStage::TrapSoaking) {
        pdsLighttHeat->setLit(true);
    } else {
        return;
    }
    SignalRunStart();
}

void TMivraForm::SignalRunStart() {
    for (const std::string& command : detector::kRunStart) SendRunCommand(command);
}

// The heating is over before anything waits, so that a trap pulled meanwhile causes no second
// abort. A detector that cannot be told (its port closed, the operator declining the port
// dialog) must not keep the heater from its abort: the controller is told first, the error shown
// after.
void TMivraForm::abortTrapRun(std::string_view why, std::string_view outcome) {
    runEndCause_ = outcome;
    enterStage(RunStage::TrapCooling);
    recordEvent(RunEvent::Abort, why);
    const std::exception_ptr detectorFailure = failureOf([this] { SignalRunAbort(); });
    Cal33001->Abort();
    if (detectorFailure) std::rethrow_exception(detectorFailure);
}

void TMivraForm::abortTune(std::string_view why, std::string_view outcome) {
    runEndCause_ = outcome;
    enterStage(RunStage::TuneAborting);
    recordEvent(RunEvent::Abort, why);
    Cal33001->AbortTune();
}

void TMivraForm::SignalRunAbort() {
    for (const std::string& command : detector::kRunAbort) SendRunCommand(command);
}

// Runs the heating sequence again on the trap still in from the last run, at once.
void TMivraForm::Clean1Click() {
    if (gasesPresent() && SampleIn()) {
        StartTrapRun();
    } else if (SampleIn()) {
        platform_.dialogs.showMessage(BoxKind::Error, messages::kGasesMissing);
    } else {
        platform_.dialogs.showMessage(BoxKind::Error, messages::kInsertTrap);
    }
}

// An abort already under way (the operator's, a pulled trap's, the program's end) is not begun
// anew: the heater is on its way to set point 2. After the soak's end the abort is still told,
// to the detector and in the record.
void TMivraForm::Abort1Click() {
    if (stage_ == RunStage::Tuning) {
        abortTune("operator", "aborted by the operator");
    } else if (isTrapRun(stage_) && runEndCause_.empty()) {
        abortTrapRun("operator", "aborted by the operator");
    }
}

void TMivraForm::Cal33001StartSoakTime() {
    if (stage_ == RunStage::TrapHeating || stage_ == RunStage::TrapStarting) {
        enterStage(RunStage::TrapSoaking);
    }
    recordEvent(RunEvent::SoakStart);
    soakRecorded_ = true;
}

// The controller's end of soak also follows an abort, with no soak begun, and ends a tune.
void TMivraForm::recordHeatingEnd() {
    if (soakRecorded_) {
        soakRecorded_ = false;
        recordEvent(RunEvent::SoakEnd);
    } else if (stage_ == RunStage::Tuning) {
        recordEvent(RunEvent::TuneEnd);
    }
}

void TMivraForm::Cal33001EndSoakTime() {
    recordHeatingEnd();
    const bool coldStandbyTune = tunning() && tuneType == 2 && Cal33001->setPoint2 <= kHotStandby;
    if (isTrapHeating(stage_)) enterStage(RunStage::TrapCooling);
    SendRunCommand(coldStandbyTune ? detector::kHeaterIdle : detector::kSoakEnded);
}

void TMivraForm::Cal33001TemperatureDown() {
    recordEvent(RunEvent::TemperatureDown);
    SendRunCommand(detector::kTemperatureDown);
}

void TMivraForm::Cal33001EndAnalysis() {
    recordEvent(RunEvent::EndOfAnalysis);
    const RunStage ended = stage_;
    enterStage(RunStage::Ready);
    const std::exception_ptr detectorFailure = failureOf([&] { SendRunCommand(standbyCommand()); });
    if (isTune(ended)) {
        tuneType = 0;
        promptInFront(BoxKind::Information, ended == RunStage::TuneAborting
                                                ? messages::kTuneAborted
                                                : messages::kTuneCompleted);
    } else {
        promptRemoveTrap();
    }
    if (detectorFailure) std::rethrow_exception(detectorFailure);
}

void TMivraForm::promptRemoveTrap() {
    if (Cal33001->setPoint2 > kHotStandby) {
        promptInFront(BoxKind::Warning, messages::kRemoveHotTrap);
    } else {
        promptInFront(BoxKind::Information, messages::kRemoveTrap);
    }
}

void TMivraForm::promptInFront(BoxKind kind, const std::string& text) {
    setStayOnTop(false);
    raise();
    activateWindow();
    platform_.dialogs.showMessage(kind, text);
    if (Keepontop1->isChecked()) setStayOnTop(true);
}

void TMivraForm::Cal33001Error(TErrors error) {
    recordEvent(RunEvent::Error, errorName(error));
    // A slow heater is a warning: the run goes on and may still complete.
    const bool runOn = isRunStage(stage_);
    if (runOn && error != TErrors::ErrorH && runError_.empty()) runError_ = errorName(error);
    if (error == TErrors::Error1 && Cal33001->StandbyGivenUp() && runOn) {
        // The controller would not take set point 2 however often it was tried: the run cannot
        // follow the heater any more. It ends here, and the operator sets the controller up
        // again ("Open Comms"), or closes its line.
        endRunWithoutController("set point 2 refused", "controller error ERR1", RunStage::NotReady);
    } else if (error == TErrors::Error1) {
        // During the set-up the wait ends about a second later, through its time limit.
        if (frmInitialising) {
            Port->setTimerTrigger(TrigInit, 0, false);
            armInitialisationLimit(kInitialisationCutShortTicks);
        }
    } else if (error == TErrors::ErrorC && Cal33001->LineLost()) {
        // The controller's adapter was pulled: the link counts as closed, so "Open Comms" can
        // take it up again once it is back. No run can start meanwhile. A set-up still waiting
        // ends here: its time limit would offer the menus of an open link.
        endSetUpWait();
        const bool wasClosed = stage_ == RunStage::Closed;
        endRunWithoutController("line lost", "line lost", RunStage::Closed);
        if (!wasClosed) recordEvent(RunEvent::Close, "line lost");
    } else if (error == TErrors::ErrorH) {
        platform_.dialogs.showMessage(BoxKind::Warning, messages::kCheckHeatingCoil);
    }
}

// A run the program's end cut short (killed, a crash, a power cut) may have left its trap in,
// desorbed and hot, and the status replies of this start would begin a run on it without a word:
// said once, at start, and the run gets its outcome line.
void TMivraForm::tellUnfinishedRun() {
    const std::optional<RunRecord::UnfinishedRun> unfinished = runRecord_.unfinishedRun();
    if (!unfinished) return;
    try {
        runRecord_.endUnfinishedRun(*unfinished, "program ended");
    } catch (const RunRecordError& error) {
        platform_.dialogs.showMessage(BoxKind::Error, error.what());
    }
    // The heater it left may still be at set point 1, and its trap in.
    trap_ = RunTrap::MustComeOut;
    warnHeaterMayBeHot(true);
    const QString started = unfinished->started.toString("yyyy-MM-dd hh:mm:ss");
    platform_.dialogs.showMessage(BoxKind::Warning,
                                  messages::unfinishedRun(unfinished->run, started.toStdString()));
}

std::string TMivraForm::runOutcome() const {
    if (!runEndCause_.empty()) return kyrno::runOutcome(runEndCause_, detectorFollowed_);
    return kyrno::runOutcome(runError_.empty() ? "completed" : "controller error " + runError_,
                             detectorFollowed_);
}

void TMivraForm::detectorMissedRun(DetectorFollowed how) {
    if (isRunStage(stage_)) detectorFollowed_ = std::max(detectorFollowed_, how);
}

void TMivraForm::Cal33001Temperature(float degrees) {
    lastTemperature_ = degrees;
    if (isRunStage(stage_)) recordEvent(RunEvent::Temperature, {}, degrees);
    if (heaterMayBeHot_ && Cal33001->HeaterAtStandby()) warnHeaterMayBeHot(false);
}

void TMivraForm::recordEvent(RunEvent event, std::string_view detail,
                             std::optional<float> temperature) {
    const QDateTime at = platform_.wallClock();
    const float setPoint1 = Cal33001->SetPoint();
    const float setPoint2 = Cal33001->setPoint2;
    std::optional<RunRecord::Written> written;
    try {
        written = runRecord_.write({event, setPoint1, setPoint2, temperature, detail});
        recordFailing_ = false;
    } catch (const RunRecordError& error) {
        if (!recordFailing_) {
            recordFailing_ = true;
            // Told as an event of its own: the handler goes on at once, so nothing the lines
            // carry waits for the operator to read the box.
            platform_.runtime.post(
                [form = QPointer<TMivraForm>(this), message = std::string(error.what())] {
                    if (form) form->platform_.dialogs.showMessage(BoxKind::Error, message);
                });
        }
    }
    if (written) followHistory(*written);
    const float degrees = temperature.value_or(std::numeric_limits<float>::quiet_NaN());
    const QString words = QString::fromUtf8(detail.data(), static_cast<qsizetype>(detail.size()));
    followRun(at, event, setPoint1, setPoint2, degrees, words);
    emit runEvent(at, runRecord_.run(), event, setPoint1, setPoint2, degrees, words);
}

bool TMivraForm::FormCloseQuery() {
    // Closing now would cut short the controller's change of set point.
    if (Cal33001->LockedOperationInProgress()) {
        platform_.dialogs.showMessage(BoxKind::Information, messages::kInUse);
        return false;
    }
    if (!SampleIn() && !instrumentInUse()) return true;
    if (instrumentInUse()) {
        platform_.dialogs.showMessage(BoxKind::Information, messages::kInUse,
                                      messages::kAbortFirst);
    } else {
        platform_.dialogs.showMessage(BoxKind::Warning, messages::kRemoveHotTrap);
    }
    return false;
}

}  // namespace kyrno
