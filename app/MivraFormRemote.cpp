// The remote access's view of the window: a plain snapshot of what the panel shows, made from
// what the window already holds, and the runs ended since the program started. Reading only:
// nothing here sends, waits or shows a box.
#include <QLabel>
#include <array>
#include <cmath>

#include "Cal3300.h"
#include "ColorPanel.h"
#include "KyrnoVersion.h"
#include "MivraForm.h"
#include "RadioGroup.h"
#include "RemoteAccess.h"
#include "SpinEdit.h"
#include "StatusLight.h"

namespace kyrno {

namespace {

// Each stage's name for the metrics' step label and the status, and its words for the operator.
struct StageWords {
    RunStage stage;
    const char* name;
    const char* step;
};
// Closed must stay first, since wordsOf falls back to the first row, and the order of the rows is
// also the order of the stage names sent in run.stages.
constexpr std::array kStageWords{
    StageWords{RunStage::Closed, "closed", "Closed"},
    StageWords{RunStage::SettingUp, "setting_up", "Setting up"},
    StageWords{RunStage::NotReady, "not_ready", "Not ready"},
    StageWords{RunStage::Ready, "ready", "Ready"},
    StageWords{RunStage::Resting, "resting", "Resting"},
    StageWords{RunStage::TrapStarting, "trap_starting", "Starting"},
    StageWords{RunStage::TrapHeating, "trap_heating", "Heating"},
    StageWords{RunStage::TrapSoaking, "trap_soaking", "Soaking"},
    StageWords{RunStage::TrapCooling, "trap_cooling", "Cooling"},
    StageWords{RunStage::Tuning, "tuning", "Tuning"},
    StageWords{RunStage::TuneAborting, "tune_aborting", "Tune aborting"},
};

const StageWords& wordsOf(RunStage stage) {
    for (const StageWords& words : kStageWords) {
        if (words.stage == stage) return words;
    }
    // Reached only by a stage with no row in the table, which is then told as "closed"; a new
    // RunStage needs its row above.
    return kStageWords.front();
}

// The controller reads whole tenths: a float's tail is no part of the reading.
double tenths(float degrees) {
    // Widened before scaling, so the result is the double nearest the tenth: 40.1f widens to about
    // 40.0999985, scales to 400.999985, rounds to 401 and gives 40.1.
    return std::round(static_cast<double>(degrees) * 10) / 10;
}

// The items must stand in the order of the group's buttons, as the index alone picks the text; an
// index outside the list, such as -1, gives no value.
std::optional<std::string> itemOf(const RadioGroup& group, const QStringList& items) {
    const int index = group.itemIndex();
    if (index < 0 || index >= items.size()) return std::nullopt;
    return items[index].toStdString();
}

}  // namespace

RemoteAccess& TMivraForm::remoteAccess() {
    return *remoteAccess_;
}

// The callback builds a new snapshot at each call and reads widgets, so it must run on the
// window's own thread.
void TMivraForm::startRemoteAccess() {
    remoteAccess_ = new RemoteAccess(
        platform_.configPath, [this] { return remoteSnapshot(); }, this);
    remoteAccess_->load();
}

// The kind comes from the run trace, so this must be called before the trace moves on to another
// run. A new pair of kind and outcome starts at zero, so its first end counts 1.
void TMivraForm::countRunEnd(const QString& outcome) {
    const std::string kind(remote::runKindClass(runTrace_.kind().toStdString()));
    ++runsEnded_[{kind, std::string(remote::outcomeClass(outcome.toStdString()))}];
}

remote::RemoteSnapshot TMivraForm::remoteSnapshot() const {
    remote::RemoteSnapshot s;
    s.version = QString::fromUtf16(build::kVersionText).toStdString();
    s.time = remote::isoTimeWithOffset(platform_.wallClock());

    remote::RemoteSnapshot::Detector& detector = s.detector;
    // Closed is tested first, so a port that is not open is never told as lost. An open port whose
    // status poll has stopped counts as lost until a reply starts the poll again.
    detector.line = !Port->isOpen()                  ? remote::LineState::Closed
                    : Port->isLost() || pollStopped_ ? remote::LineState::Lost
                                                     : remote::LineState::Up;
    // Before handleReplyFrame has taken a first reply there is no reading to tell, and a zero
    // would look like one.
    if (signalRead_) {
        detector.signal = LongValue;
        detector.signalText = Signal->text().trimmed().toStdString();
    }
    detector.gain = itemOf(*rgGain, {"1", "10", "100", "1000"});
    detector.mode = itemOf(*rgMode, {"Ratio", "Ref", "Emission"});
    detector.filter = speFilter->value();
    // No bits are held before the first status reply. The trap's bit is inverted: it is set when
    // no trap is in, while the gas bits are set when the gas is present.
    if (statusBits_) {
        detector.argon = (*statusBits_ & detector::kArgonPresent) != 0;
        detector.air = (*statusBits_ & detector::kAirPresent) != 0;
        detector.sampleTrap = (*statusBits_ & detector::kNoTrap) == 0;
    }

    remote::RemoteSnapshot::Controller& controller = s.controller;
    controller.inUse = UseCal33001->isChecked();
    if (controller.inUse) {
        const bool silent = Cal33001->Caption() == "ErrC";
        // Unlike the detector's line, loss is tested before closure, so a lost line stays told as
        // lost after it is closed. An open line showing "ErrC" also counts as lost.
        controller.line = Cal33001->LineLost()    ? remote::LineState::Lost
                          : !Cal33001->LineOpen() ? remote::LineState::Closed
                          : silent                ? remote::LineState::Lost
                                                  : remote::LineState::Up;
        if (lastTemperature_) controller.temperature = tenths(*lastTemperature_);
        controller.display = Cal33001->Caption();
        controller.setPoint1 = tenths(Cal33001->SetPoint());
        controller.setPoint2 = tenths(Cal33001->setPoint2);
    }

    remote::RemoteSnapshot::Run& run = s.run;
    run.active = isRunStage(stage_);
    if (runTrace_.hasRun()) run.kind = runTrace_.kind().toStdString();
    const StageWords& words = wordsOf(stage_);
    run.stage = words.name;
    for (const StageWords& each : kStageWords) run.stages.emplace_back(each.name);
    run.step = words.step;
    // Cal33001StartSoakTime enters the soaking stage before it records the soak's start, so the
    // list may still be empty here, and back() needs an entry.
    if (stage_ == RunStage::TrapSoaking && !runTrace_.soaks().empty()) {
        const double soaking = runTrace_.startedAt().msecsTo(platform_.wallClock()) / 1000.0 -
                               runTrace_.soaks().back().start;
        // With a soak time of 60 s, a run begun 200.4 s ago and a soak begun at 150 s, 50.4 s have
        // passed and 9.6 s remain, shown as 10. The stage can outlast the time until the
        // controller reports the end, hence the floor of 0.
        run.soakSecondsLeft =
            std::max(0, static_cast<int>(std::ceil(Cal33001->SoakTime() - soaking)));
        run.step = "Soak " + std::to_string(*run.soakSecondsLeft) + " s left";
    } else if (!isRunStage(stage_) && trap_ != RunTrap::Out &&
               (EndOfSeq || trap_ == RunTrap::MustComeOut)) {
        // Only the words change: run.stage keeps its own name, such as "ready", while the trap is
        // awaited.
        run.step = "Please remove sample trap";
    }
    run.soakLamp = ApdsLightSTime->lit();
    run.sampleTrapLamp = ApdsLightSample->lit();
    run.hotLamp = pdsLighttHeat->lit();

    if (runTrace_.hasRun()) {
        s.curve.run = runTrace_.run();
        s.curve.live = runTrace_.live();
        // Seconds and degrees are parallel lists: both get one entry per reading, so equal indexes
        // belong together.
        for (const RunTrace::Reading& reading : runTrace_.readings()) {
            s.curve.seconds.push_back(std::round(reading.seconds * 10) / 10);
            s.curve.degrees.push_back(tenths(reading.degrees));
        }
    }

    remote::RemoteSnapshot::Health& health = s.health;
    using Verdict = remote::RemoteSnapshot::Health::Verdict;
    // Slower wins outright; "usual" needs both medians, so too few runs to compare read as
    // unjudged and not as healthy.
    health.verdict = heaterHealth_.slower                                      ? Verdict::Slower
                     : heaterHealth_.latestMedian && heaterHealth_.usualMedian ? Verdict::Usual
                                                                               : Verdict::Unjudged;
    health.runsJudged = heaterHealth_.runsJudged;
    // This is a single run's rate, which readRunHistory takes from the newest trap run that has
    // one; the two below are medians.
    health.lastHeatingRate = lastHeatingRate_;
    health.latestHeatingRate = heaterHealth_.latestMedian;
    health.usualHeatingRate = heaterHealth_.usualMedian;

    for (const auto& [key, count] : runsEnded_)
        s.runsEnded.push_back({key.first, key.second, count});
    const TrafficCounters& detectorCounts = lineTraffic_.counters(TrafficLine::Detector);
    const TrafficCounters& controllerCounts = lineTraffic_.counters(TrafficLine::Controller);
    s.detectorCounts = {detectorCounts.badReplies, detectorCounts.silences};
    s.controllerCounts = {controllerCounts.badReplies, controllerCounts.silences};
    s.keypadLockRetries = controllerCounts.lockRetries;
    return s;
}

}  // namespace kyrno
