#include "RandomDay.h"

#include <QAction>
#include <QLabel>

#include "Cal3300.h"
#include "DayActions.h"
#include "DayConfig.h"
#include "DayFaults.h"
#include "DayRig.h"
#include "StatusLight.h"

namespace kyrno::days {

namespace {

// How long the operator takes over a box or dialog: mostly a glance, sometimes a while.
Duration boxTime(DayRandom& random) {
    const double draw = random.fraction();
    if (draw < 0.7) return random.millisecondsBetween(200, 3000);
    if (draw < 0.95) return random.secondsBetween(3, 30);
    return random.secondsBetween(30, 120);
}

// Waits for an operator action while a box is up are tried again this often before it gives up.
constexpr int kMostDeferrals = 4;
// At the end of a day: how long runs get to end by themselves, then after an Abort.
constexpr Duration kRunsEnd = std::chrono::minutes(15);
constexpr Duration kAbortEnds = std::chrono::minutes(10);
// The detector is polled every few seconds and a trap must be seen four times in a row.
constexpr Duration kRunStarts = seconds(60);
// The wait dialog gives the controller 59.4 s to come ready.
constexpr Duration kReady = seconds(70);
// The day's controller ways draw from a chance of their own, seeded from the day's seed.
constexpr std::uint64_t kFaultSeedFactor = 0x9E3779B97F4A7C15ull;

class Day {
public:
    explicit Day(const DayOptions& options)
        : options_(options),
          random_(options.seed),
          faultRandom_(options.seed * kFaultSeedFactor + 1),
          faults_(DayFaults::random(faultRandom_)),
          checks_(rig_, trace_, options.disabled),
          context_{rig_,
                   random_,
                   trace_,
                   checks_,
                   faults_,
                   faultRandom_,
                   [this](Duration delay, std::function<void()> part) {
                       later(delay, std::move(part));
                   }} {
        trace_.setEcho(options.echo);
    }

    DayResult run();

private:
    void later(Duration delay, std::function<void()> part) {
        rig_.runtime.startTimer(delay, [this, part = std::move(part)] {
            if (!over_) part();
        });
    }
    void prepareInstruments();
    void scheduleCheck();
    void scheduleNextAction();
    void askToCloseAgain();
    void act();
    void perform(const DayAction& action, int deferrals = 0);
    void onRunStart(const QString& kind);
    void waitForRunsToEnd(Duration limit);
    void runOnceMore();
    bool instrumentsAtTheirPorts() const;
    void closeTidily();
    void onClosed();

    const DayOptions& options_;
    DayRig rig_;
    DayTrace trace_;
    DayRandom random_;
    DayRandom faultRandom_;
    DayFaults faults_;
    DayChecks checks_;
    DayContext context_;
    // Random actions go on; at the day's end the operator only tidies up.
    bool generating_ = true;
    // The day is over: what is still queued does nothing.
    bool over_ = false;
    bool closed_ = false;
    std::uint64_t actions_ = 0;
};

void Day::prepareInstruments() {
    rig_.controller.setHeatingRate(random_.between(5, 40));
    rig_.controller.setCoolingRate(random_.between(5, 40));
    rig_.controller.setTuneDuration(random_.secondsBetween(10, 60));
    if (faults_.lateBy > Duration{}) rig_.controller.setAnswerDelay(faults_.lateBy);
    rig_.dialogs.setCloseAfterChooser([this] { return boxTime(random_); });
    rig_.runtime.dispatcher().setErrorReport([this](const std::string& message) {
        checks_.noteErrorReport(message);
        if (!over_) rig_.dialogs.showDefaultError(message);
    });
}

void Day::scheduleCheck() {
    rig_.runtime.startTimer(seconds(1), [this] {
        if (over_) return;
        checks_.checkStep();
        askToCloseAgain();
        scheduleCheck();
    });
}

// A close held by a keypad-locked write is asked for again as soon as the write is over.
void Day::askToCloseAgain() {
    if (!generating_ || !checks_.closeOwed() || rig_.dialogs.openNow() > 0 ||
        rig_.form->Cal33001->LockedOperationInProgress()) {
        return;
    }
    ++actions_;
    requestClose(context_, "Close request again, the keypad write over");
    checks_.checkStep();
}

void Day::scheduleNextAction() {
    const Duration gap = random_.chance(0.3) ? random_.millisecondsBetween(100, 3000)
                                             : random_.secondsBetween(3, 45);
    rig_.runtime.startTimer(gap, [this] {
        if (over_ || !generating_) return;
        // The next one is due whatever this one waits for: it may land inside its waits.
        scheduleNextAction();
        act();
    });
}

void Day::act() {
    std::vector<const DayAction*> possible;
    double total = 0;
    for (const DayAction& action : dayActions()) {
        if (!action.applies(context_)) continue;
        possible.push_back(&action);
        total += action.weight;
    }
    double draw = random_.fraction() * total;
    for (const DayAction* action : possible) {
        draw -= action->weight;
        if (draw < 0) {
            perform(*action);
            return;
        }
    }
}

void Day::perform(const DayAction& action, int deferrals) {
    // Once the day is being ended, nothing drawn or scheduled before still happens.
    if (!generating_) return;
    if (action.actor == Actor::Operator && rig_.dialogs.openNow() > 0) {
        if (deferrals == kMostDeferrals) return;
        later(random_.secondsBetween(1, 10), [this, &action, deferrals] {
            if (generating_ && action.applies(context_)) perform(action, deferrals + 1);
        });
        return;
    }
    ++actions_;
    action.perform(context_);
    checks_.checkStep();
}

// The orders that matter most are made likely: a trap pulled or Abort during the locked write
// that starts a run, a termination or a pulled adapter during heating or tuning, "Use Tesq" off
// during a tune.
void Day::onRunStart(const QString& kind) {
    if (!generating_) return;
    const bool tune = kind.startsWith("tune");
    const double draw = random_.fraction();
    if (draw < 0.18) {
        later(random_.millisecondsBetween(200, 7500), [this, tune] {
            if (!tune && rig_.detector.trapInserted() && random_.chance(0.5)) {
                rig_.detector.setTrapInserted(false);
                checks_.noteTrapMoved(false);
                context_.did("trap out during the run's first write");
            } else if (rig_.form->Abort1->isEnabled()) {
                perform(dayAction("Abort"));
            }
        });
    } else if (draw < 0.24) {
        later(random_.secondsBetween(1, 90), [this] { perform(dayAction("Termination request")); });
    } else if (draw < 0.36) {
        later(random_.secondsBetween(1, 90), [this] {
            if (rig_.controllerPlugged()) perform(dayAction("Controller unplugged"));
        });
    } else if (draw < 0.5 && tune) {
        later(random_.secondsBetween(1, 60), [this] {
            if (rig_.form->UseCal33001->isChecked()) perform(dayAction("Use Tesq"));
        });
    }
}

void Day::waitForRunsToEnd(Duration limit) {
    const Duration until = rig_.elapsed() + limit;
    while (!checks_.runOver() && rig_.elapsed() < until) rig_.runtime.waitFor(seconds(5));
}

// An answer the operator gave a port dialog may have put an instrument on the other one's port:
// the program cannot know, so no run can start and what it reads of the trap means nothing.
bool Day::instrumentsAtTheirPorts() const {
    return rig_.form->port().portNumber() == 1 && rig_.form->Cal33001->ComNumber() == 2;
}

// With every device well and the runs over, whatever the day did, a trap inserted must start a
// run once the operator has the accessory on and its link open. The run is then aborted.
void Day::runOnceMore() {
    TMivraForm& form = *rig_.form;
    // A detector poll stopped for a silence (its signal greyed), or a port declined, waits for
    // the operator's Reset.
    if (!form.port().isOpen() || !form.Signal->isEnabled() || form.Label1->text() != "Present" ||
        form.Label2->text() != "Present") {
        rig_.dialogs.answerPortDialog(1);
        context_.did("Reset for the last run");
        form.Reset1->trigger();
    }
    if (!form.UseCal33001->isChecked()) {
        context_.did("Use Tesq on for the last run");
        form.UseCal33001->trigger();
    }
    rig_.runtime.waitFor(seconds(10));
    if (form.Idle1->isEnabled() && form.Idle1->isChecked()) {
        context_.did("Idle for the last run");
        form.Idle1->trigger();
    } else if (form.OpenCOM1->isEnabled()) {
        rig_.dialogs.answerPortDialog(2);
        context_.did("Open Comms for the last run");
        form.OpenCOM1->trigger();
    }
    // A trap seen while the controller is not yet ready starts nothing until it is put in again.
    const Duration readyBy = rig_.elapsed() + kReady;
    while (!form.ready() && rig_.elapsed() < readyBy) rig_.runtime.waitFor(seconds(1));
    if (!instrumentsAtTheirPorts()) {
        context_.did("no last run: the instruments are not at their ports");
        return;
    }
    const int runs = checks_.runsStarted();
    rig_.detector.setTrapInserted(true);
    checks_.noteTrapMoved(true);
    context_.did("trap in for the last run");
    const Duration until = rig_.elapsed() + kRunStarts;
    while (checks_.runsStarted() == runs && rig_.elapsed() < until)
        rig_.runtime.waitFor(seconds(1));
    if (checks_.runsStarted() == runs) {
        checks_.noteNoNewRun("tuning " + std::to_string(form.tuning()) + ", ready " +
                             std::to_string(form.ready()) + ", sampleIn " +
                             std::to_string(form.sampleIn()) + ", seen " +
                             std::to_string(form.okCounter()) + " times, Open Comms " +
                             (form.OpenCOM1->isEnabled() ? "enabled" : "disabled") + ", display " +
                             form.Cal33001->Caption());
    }
    rig_.detector.setTrapInserted(false);
    context_.did("trap out after the last run started");
    waitForRunsToEnd(kRunsEnd);
    rig_.runtime.waitFor(DayChecks::kSettle + seconds(5));
}

// The operator ends the day: every device well, the trap out, the runs over (an Abort if they
// do not end by themselves), then Exit.
void Day::closeTidily() {
    generating_ = false;
    healEverything(context_);
    rig_.runtime.waitFor(seconds(30));
    // A detector poll that stopped for a silence waits for the operator's Reset: until then the
    // window cannot see the trap out.
    if (rig_.form->ApdsLightSample->lit() || !rig_.form->Signal->isEnabled()) {
        rig_.dialogs.answerPortDialog(1);
        context_.did("Reset to end the day");
        rig_.form->Reset1->trigger();
    }
    waitForRunsToEnd(kRunsEnd);
    if (!checks_.runOver() && rig_.form->Abort1->isEnabled()) {
        context_.did("Abort to end the day");
        rig_.form->Abort1->trigger();
        waitForRunsToEnd(kAbortEnds);
    }
    rig_.runtime.waitFor(DayChecks::kSettle + seconds(5));
    if (checks_.runOver()) runOnceMore();
    context_.did("Exit to end the day");
    rig_.form->Exit1->trigger();
    rig_.runtime.waitFor(seconds(1));
    if (instrumentsAtTheirPorts()) checks_.noteRefusedClose();
    // A refused close still ends the day, as a termination does.
    checks_.noteTermination();
    rig_.dialogs.abandon();
    rig_.form->endProgram();
    rig_.runtime.waitFor(seconds(1));
}

void Day::onClosed() {
    closed_ = true;
    trace_.add(rig_.elapsed(), "window closed");
    checks_.noteClosed();
    rig_.runtime.abandonWaits();
}

DayResult Day::run() {
    const DayConfig config = DayConfig::random(random_);
    rig_.writeConfig(config.iniText());
    prepareInstruments();
    trace_.add(rig_.elapsed(), "config.ini: Use Tesq " + std::to_string(config.useTesq) + ", SP1 " +
                                   std::to_string(config.setPoint1) + ", SP2 " +
                                   std::to_string(config.setPoint2) + ", soak " +
                                   std::to_string(config.soakSeconds) + " s");
    trace_.add(rig_.elapsed(), "controller late by " + secondsText(faults_.lateBy) +
                                   " s, silent from Open Comms " +
                                   std::to_string(faults_.silentFromOpen));
    checks_.setOnFinding([this] {
        over_ = true;
        rig_.runtime.abandonWaits();
    });
    rig_.start();
    QObject::connect(rig_.form.get(), &TMivraForm::closed, rig_.form.get(), [this] { onClosed(); });
    QObject::connect(
        rig_.form.get(), &TMivraForm::runEvent, rig_.form.get(),
        [this](const QDateTime&, int, RunEvent event, float, float, float, const QString& detail) {
            if (event == RunEvent::RunStart) onRunStart(detail);
        });
    checks_.begin(settingsKeys(config.iniText()));
    scheduleCheck();
    scheduleNextAction();
    try {
        while (rig_.elapsed() < options_.length) rig_.runtime.waitFor(seconds(1));
        closeTidily();
    } catch (const WaitsAbandoned&) {
    }
    if (closed_ && !checks_.finding()) {
        rig_.runtime.dispatcher().run([this] { rig_.form->FormDestroy(); });
        checks_.checkEnd();
    }
    over_ = true;
    DayResult result;
    result.seed = options_.seed;
    result.finding = checks_.finding();
    result.latest.assign(trace_.latest().begin(), trace_.latest().end());
    result.events = rig_.runtime.eventsRun();
    result.actions = actions_;
    result.simulated = rig_.elapsed();
    return result;
}

}  // namespace

DayResult runDay(const DayOptions& options) {
    Day day(options);
    return day.run();
}

std::string replayCommand(const DayOptions& options) {
    std::string command =
        "build/tests/days/kyrno_random_days --seed " + std::to_string(options.seed) +
        " --minutes " +
        std::to_string(std::chrono::duration_cast<std::chrono::minutes>(options.length).count());
    for (const std::string& rule : options.disabled) command += " --disable " + rule;
    return command + " --trace";
}

std::string findingReport(const DayOptions& options, const DayResult& result) {
    if (!result.finding) return {};
    std::string report = "seed " + std::to_string(result.seed) + ": " + result.finding->invariant +
                         " broken at " + secondsText(result.finding->at) +
                         " s: " + result.finding->detail + "\n  replay: " + replayCommand(options) +
                         "\n  last steps:\n";
    for (const std::string& line : result.latest) report += "    " + line + "\n";
    return report;
}

}  // namespace kyrno::days
