/*
 * Watches a simulated day against a list of rules and keeps the first one broken as the finding.
 * After begin() has hooked it up, controller requests reach onRequest(), the form's run events
 * reach onRunEvent(), and the day's actions call the note functions. These update shared state:
 * the run now on, times of outages and stimuli, and deadlines. checkStep() compares that state
 * with the form and the heater while the day goes on, and checkEnd() judges the heater, the
 * settings and the run record once it is over.
 */
#include "DayChecks.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <algorithm>

#include "Cal3300.h"
#include "Cal3300Phase.h"
#include "StatusLight.h"

namespace kyrno::days {

namespace {

// The holding register of the heater's set point, and the Modbus function that writes one.
constexpr std::uint16_t kSetPointRegister = 127;
// Read back from the heater in checkCompanions(), where 1 is the ramp on, and 0 or no value counts
// as off.
constexpr std::uint16_t kRampSwitchRegister = 980;
// The tries more a refused set point 2 gets.
constexpr std::size_t kOwedStandbyRetries = 3;
constexpr std::uint8_t kWriteRegister = 6;
// A set point 1 whose frame was on the wire when its run ended still counts as inside the run.
constexpr Duration kFrameInFlight = milliseconds(50);
// The controller may have been out of reach this long before a cause and still have missed the
// write it brought.
constexpr Duration kWriteSpan = seconds(10);
// Far above what the polls of both lines and the operator's waits need.
constexpr double kMostEventsPerSecond = 2000.0;
// A garbled line must be told after this much polling.
constexpr Duration kGarbleLimit = seconds(30);
// Time and count must both be reached, so a spell in which the program hardly polls, its link
// closed for instance, brings no finding.
constexpr int kGarbledPolls = 30;

// Operating errors the program tells the operator through its error report.
constexpr std::array<const char*, 7> kOperatingErrors = {"The serial device ",
                                                         "Com port in use",
                                                         "Unable to write to ",
                                                         "Please select a valid Com port",
                                                         "Unable to write the run record",
                                                         "Unable to open ",
                                                         "No serial port was chosen"};

// What the tester does or sees that may bring a keypad-locked write: the operator's commands
// to the controller, trap moves, a termination, and the end of a controller fault (an owed set
// point goes out again once a read is answered).
constexpr std::array<const char*, 14> kWriteBringers = {
    "Open Comms", "Idle",  "Reset Parameters",   "Tune SP",          "Abort",
    "Clean",      "trap ", "Termination",        "Use Tesq",         "SELECT",
    "UP",         "DOWN",  "controller plugged", "everything healed"};

// Tells whether a reported stimulus may lead to a locked write. "controller bad CRC over" does, by
// its two ends, while "controller bad CRC for 12 s" does not; "Tune SP1" does, by its opening
// words. The length is tested first, since the subtraction would wrap round on a shorter text.
bool bringsWrite(const std::string& what) {
    const std::string over = " over";
    if (what.size() > over.size() &&
        what.compare(what.size() - over.size(), over.size(), over) == 0 &&
        what.rfind("controller ", 0) == 0) {
        return true;
    }
    return std::any_of(kWriteBringers.begin(), kWriteBringers.end(),
                       [&](const char* prefix) { return what.rfind(prefix, 0) == 0; });
}

// Only a write of kLockCommand to this register counts as a lock request; a write of another value
// to it goes uncounted.
constexpr std::uint16_t kKeypadRegister = 768;
constexpr std::uint16_t kLockCommand = 5;

// An entry that ends in a space is an opening that more text must follow; the others have to match
// whole.
const std::array<const char*, 6> kOutcomes = {"completed",    "aborted by the operator",
                                              "trap removed", "controller error ",
                                              "line lost",    "program ended"};

// Puts the decimal point in by hand: 1255 becomes "125.5" and 7 becomes "0.7".
std::string tenthsText(std::uint16_t tenths) {
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

// The fields of one CSV line; quoted fields may hold separators and doubled quotes.
std::vector<std::string> csvFields(const QByteArray& line) {
    // Starts with one empty field, so an empty line gives one field and not none. The line
    // a,"b,""c""", gives three: a, then b,"c" and then an empty one after the last comma.
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            // A doubled quote has to be tested before a single one, or the first of the pair would
            // be taken for the end of the field.
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                fields.back() += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                fields.back() += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

// What ended the run, then what became of the detector when it did not follow all of it.
bool isOutcome(std::string detail) {
    // Works on its own copy, from which the detector's note is cut: "trap removed (detector
    // silent)" is judged as "trap removed".
    for (const std::string note : {" (detector silent)", " (detector lost)"}) {
        if (detail.ends_with(note)) detail.resize(detail.size() - note.size());
    }
    return std::any_of(kOutcomes.begin(), kOutcomes.end(), [&](const char* outcome) {
        const std::string text(outcome);
        // So "controller error ERR1" passes, but "controller error " with nothing after it does
        // not, nor does "line lost again".
        return text.back() == ' ' ? detail.rfind(text, 0) == 0 && detail.size() > text.size()
                                  : detail == text;
    });
}

}  // namespace

// The names are those given to fail(), which does not look them up here, so a rule has to be
// spelled the same in both places.
const std::vector<DayChecks::Rule>& DayChecks::rules() {
    static const std::vector<Rule> all = {
        {"setpoint-writes", "register 127 gets only SP1 or SP2 in force, keypad locked"},
        {"sp1-outside-run", "SP1 only inside a trap run or an SP1 tune"},
        {"heater-at-sp2",
         "after an end, abort, lost line or the program's end (but one insisted on): the heater at "
         "SP2"},
        {"tune-stopped", "no auto-tune goes on in the heater once its tuning run is over"},
        {"stale-flags", "no run flag, lamp or Abort entry outlives its run"},
        {"window-closes", "with the trap out and the runs over, the window closes"},
        {"new-run-starts", "with every device well, a trap inserted starts a run"},
        {"termination-time", "a termination ends the program within 15 s"},
        {"box-repeated", "no box repeated with no operator action or device event between"},
        {"error-report", "only operating errors reach the error report"},
        {"event-rate", "the events per virtual second stay bounded"},
        {"err2-liveness", "a garbled controller line shows ERR2 or ErrC within 30 s of polls"},
        {"settings-kept", "config.ini keeps every key it had"},
        {"run-record-lines", "run record lines whole, 7 fields, times in order"},
        {"run-outcome", "each run start is followed by exactly one run end outcome line"},
        {"detector-note",
         "a run the detector followed throughout has no detector note in its outcome"},
        {"close-in-time",
         "with no run, no tune and no box up, a close request ends the program within 2 s (a "
         "keypad-locked write under way may hold it 40 s)"},
        {"run-starts-in-time",
         "a trap inserted with both lines answering and the accessory ready starts a run within "
         "45 s"},
        {"stage-phase",
         "the window's run stage and the controller's phase are a pair that may go together"},
        {"setpoint-companions",
         "SP1 goes out with the SP1 PID set (and the ramp on when it is set), SP2 with the SP2 PID "
         "set (and the ramp off, but at a tune's end), a tune's target with band 1, cycle 20"},
        {"one-abort", "a run is stopped once: by the operator, its trap or the program's end"},
        {"keypad-locks",
         "at most 16 keypad-lock requests a minute, and 16 more for each command, device event or "
         "run step in it"},
    };
    return all;
}

// Only stores what it is given; nothing is watched until begin(), and the rig and the trace are
// held by reference and must outlive this object.
DayChecks::DayChecks(DayRig& rig, DayTrace& trace, std::set<std::string> disabled)
    : rig_(rig), trace_(trace), disabled_(std::move(disabled)) {}

// Keeps the settings' keys as they are now, for checkSettingsKept() to compare at the end, and
// connects the two sources of events. It needs the form and its controller panel to exist already.
void DayChecks::begin(const SettingsKeys& keys) {
    keys_ = keys;
    rig_.controller.setRequestObserver(
        [this](const Cal3300Sim::Request& request) { onRequest(request); });
    // The form is both sender and context, so the connection goes when the form does.
    QObject::connect(rig_.form.get(), &TMivraForm::runEvent, rig_.form.get(),
                     [this](const QDateTime&, int, RunEvent event, float, float, float,
                            const QString& detail) { onRunEvent(event, detail); });
    // onRequest() reads the set points from the panel, so the observer is taken off as the panel
    // goes; a request heard later would otherwise reach through a dead pointer.
    QObject::connect(rig_.form->Cal33001, &QObject::destroyed,
                     [this] { rig_.controller.setRequestObserver({}); });
}

// Keeps the first finding only, as what follows a broken rule is often its consequence. A disabled
// rule returns before it can take that place, and the finding is stored before the callback, so a
// failure raised from within it is ignored.
void DayChecks::fail(const std::string& rule, const std::string& detail) {
    if (finding_ || !enabled(rule)) return;
    finding_ = Finding{rule, detail, rig_.elapsed()};
    trace_.add(rig_.elapsed(), "FINDING " + rule + ": " + detail);
    if (onFinding_) onFinding_();
}

// Read from the panel at each call and not remembered, so a set point changed during the day
// counts from that moment.
std::uint16_t DayChecks::setPoint1Tenths() const {
    return tenthsOnWire(rig_.form->Cal33001->SetPoint());
}

std::uint16_t DayChecks::setPoint2Tenths() const {
    return tenthsOnWire(rig_.form->Cal33001->setPoint2);
}

// Moves each time stamp on for as long as its condition holds, so that afterwards it tells when
// the condition was last seen. It runs at stimuli as well as at steps, which catches an outage
// that begins between two steps. A lost line is different: it stays noted until the next Open
// event.
void DayChecks::noteHealth() {
    if (!rig_.controllerAnswers()) controllerOutAt_ = rig_.elapsed();
    if (rig_.controller.tuning()) heaterTunedAt_ = rig_.elapsed();
    if (rig_.form->Cal33001->LineLost()) lineLostSinceOpen_ = true;
    if (rig_.detector.trapInserted()) trapInAt_ = rig_.elapsed();
    const bool garbled =
        rig_.controllerPlugged() && rig_.controllerFault(DayRig::ControllerFault::Garbled);
    // The count and the start time are set only as the spell begins, so repeated calls do not put
    // off its limit.
    if (garbled && !garbledSince_) {
        garbledSince_ = rig_.elapsed();
        requestsWhileGarbled_ = 0;
        garbleTold_ = false;
    } else if (!garbled) {
        garbledSince_.reset();
    }
}

void DayChecks::noteStimulus(const std::string& what) {
    noteHealth();
    // Once cleared this stays so until the next run starts: a detector that was away for a moment
    // may still have left its note in the outcome. Garbage needs naming, as the line goes on
    // answering.
    if (!detectorSound() || what.rfind("detector sends garbage", 0) == 0) {
        run_.detectorSound = false;
    }
    stimuli_.push_back(rig_.elapsed());
    if (bringsWrite(what)) writesAsked_.push_back(rig_.elapsed());
}

void DayChecks::noteTrapMoved(bool in) {
    if (in) trapInAt_ = rig_.elapsed();
    // A run is due only if the accessory was ready at the moment of insertion. The number of runs
    // so far is kept with the deadline, so a later start can be told from earlier ones. Taking the
    // trap out cancels the wait.
    if (in && accessoryReady()) {
        runDue_ = RunDue{rig_.elapsed(), rig_.elapsed() + kRunStartLimit, runsStarted_};
    } else if (!in) {
        runDue_.reset();
    }
}

// A one-line picture of the program for the text of a finding; flags are written as 1 or 0.
std::string DayChecks::runState() const {
    const TMivraForm& form = *rig_.form;
    return "phase " + std::string(phaseName(form.Cal33001->phase())) + ", ready " +
           std::to_string(form.ready()) + ", sampleIn " + std::to_string(form.sampleIn()) +
           ", tuning " + std::to_string(form.tuning()) + ", seen " +
           std::to_string(form.okCounter()) + " times, keypad write " +
           std::to_string(form.Cal33001->LockedOperationInProgress()) + ", display " +
           form.Cal33001->Caption();
}

void DayChecks::noteCloseRequest() {
    const TMivraForm& form = *rig_.form;
    closeHeldSince_.reset();
    // In these cases the window may refuse, or is going already, or a termination's own limit
    // applies, so the request sets no deadline.
    if (closed_ || terminationAt_ || run_.active || form.sampleIn() || form.tuning() ||
        rig_.dialogs.openNow() > 0) {
        return;
    }
    // With a locked write under way the close may rightly wait, so the time it is held is measured
    // in place of the short limit.
    if (form.Cal33001->LockedOperationInProgress()) {
        closeHeldSince_ = rig_.elapsed();
        return;
    }
    closeDue_ = rig_.elapsed() + kCloseLimit;
    // Kept now because the finding comes only after the limit, when the state may be another.
    closeAskedIn_ = runState();
}

void DayChecks::checkCloseInTime() {
    const Duration now = rig_.elapsed();
    // A box opened inside the write's waits holds the write until it is answered (the refusal's
    // own "Please wait" among them): the time it is up does not count.
    if (closeHeldSince_ && rig_.dialogs.openNow() > 0) closeHeldSince_ = now;
    // The wait counts from the request or from the last step that saw a box up, whichever came
    // later.
    if (closeHeldSince_ && now - *closeHeldSince_ > kCloseHeldLimit) {
        fail("close-in-time",
             "keypad-locked writes have held a close request with no run and no "
             "tune for " +
                 secondsText(now - *closeHeldSince_) + " s (" + runState() + ")");
    }
    // checkStep() does nothing once the window has closed, so a deadline reached here means it is
    // still open. The limit is added back to give the time since the request: asked at 100 s with
    // 2 s allowed and seen at 103 s, it says 103 - 102 + 2 = 3 s.
    if (closeDue_ && now >= *closeDue_) {
        fail("close-in-time",
             "a close request with no run, no tune, no keypad write and no box "
             "up left the window open " +
                 secondsText(now - *closeDue_ + kCloseLimit) + " s (asked in " + closeAskedIn_ +
                 ")");
    }
}

// Whether both instruments and both of the program's links could carry a run right now. The port
// numbers are part of it, since the operator may have declined a port dialog. checkRunStarts()
// asks again at each step and gives up the wait if one condition has gone.
bool DayChecks::linesServe() const {
    TMivraForm& form = *rig_.form;
    return !closed_ && !terminationAt_ && rig_.detectorAnswers() && rig_.controllerAnswers() &&
           !rig_.controllerNoisy() && rig_.detector.argon() && rig_.detector.air() &&
           form.UseCal33001->isChecked() && form.Cal33001->Active && !form.Cal33001->LineLost() &&
           !form.Idle1->isChecked() && form.port().isOpen() && form.Signal->isEnabled() &&
           form.port().portNumber() == 1 && form.Cal33001->ComNumber() == 2;
}

// Ready, with no run or tune on, and the trap seen out by the window.
bool DayChecks::accessoryReady() const {
    // Asked only as the trap goes in. The later steps use linesServe() alone, because readiness
    // and phase change as the run gets under way.
    const TMivraForm& form = *rig_.form;
    return linesServe() && form.ready() && !form.sampleIn() && !form.tuning() &&
           form.Cal33001->phase() == Cal3300Phase::Standby && !form.ApdsLightSample->lit();
}

void DayChecks::checkRunStarts() {
    if (!runDue_) return;
    // Three ways out with no finding: the run has started, the conditions no longer hold, or the
    // trap is out again.
    if (runsStarted_ > runDue_->runsBefore || !linesServe() || !rig_.detector.trapInserted()) {
        runDue_.reset();
        return;
    }
    const Duration now = rig_.elapsed();
    // A box may hold a write the run waits for, and a change of the controller's settings
    // ("Reset Parameters") holds its keypad, the trap's count waiting for it: neither time counts.
    if (rig_.dialogs.openNow() > 0 || rig_.form->Cal33001->LockedOperationInProgress()) {
        // Leaves at least kSettle from now and does not bring a deadline nearer, so a short hold
        // early in the wait costs nothing.
        runDue_->deadline = std::max(runDue_->deadline, now + kSettle);
    }
    if (now < runDue_->deadline) return;
    fail("run-starts-in-time", "a trap inserted at " + secondsText(runDue_->insertedAt) +
                                   " s with both lines answering and the accessory ready started "
                                   "no run in " +
                                   secondsText(now - runDue_->insertedAt) + " s (" + runState() +
                                   ")");
    // Dropped once told, so the same insertion is not judged again.
    runDue_.reset();
}

void DayChecks::onKeypadLockRequest() {
    const Duration now = rig_.elapsed();
    // The request just added has no age, so the trimming below stops at it at the latest and does
    // not run the list empty.
    lockRequests_.push_back(now);
    while (now - lockRequests_.front() > kLockWindow) lockRequests_.pop_front();
    while (!writesAsked_.empty() && now - writesAsked_.front() > kLockWindow) {
        writesAsked_.pop_front();
    }
    // The one added to the count is the allowance that needs no cause. With 16 for each operation,
    // no cause in the window allows 16 requests and the 17th fails; two causes allow 48.
    const auto allowed = static_cast<std::size_t>(kLocksPerOperation) * (1 + writesAsked_.size());
    if (lockRequests_.size() > allowed) {
        fail("keypad-locks", std::to_string(lockRequests_.size()) +
                                 " keypad-lock requests in the last " + secondsText(kLockWindow) +
                                 " s, with " + std::to_string(writesAsked_.size()) +
                                 " commands, device events or run steps that may bring a write (" +
                                 runState() + ")");
        // Counts afresh, so one burst is not told again at each further request.
        lockRequests_.clear();
    }
}

void DayChecks::noteTermination() {
    // This test has to come before the next line sets the time, or the first request would pass
    // for a second one.
    if (terminationAt_) endedAtOnce_ = true;
    if (!terminationAt_) terminationAt_ = rig_.elapsed();
}

void DayChecks::noteClosed() {
    // Set first, as it is what stops checkStep(); the time since the termination is then measured
    // once, here.
    closed_ = true;
    if (terminationAt_ && rig_.elapsed() - *terminationAt_ > kTerminationLimit) {
        fail("termination-time", "the program ended " +
                                     secondsText(rig_.elapsed() - *terminationAt_) +
                                     " s after the termination request");
    }
}

void DayChecks::noteErrorReport(const std::string& message) {
    trace_.add(rig_.elapsed(), "error report: " + message);
    // A message is known by its opening words, so the port or file name that follows may be
    // anything. One that matches no entry is a finding.
    const bool operating =
        std::any_of(kOperatingErrors.begin(), kOperatingErrors.end(),
                    [&](const char* prefix) { return message.rfind(prefix, 0) == 0; });
    if (!operating) fail("error-report", "not an operating error: \"" + message + "\"");
}

void DayChecks::noteRefusedClose() {
    const std::vector<RecordingDialogs::Box>& boxes = rig_.dialogs.boxes();
    // The last box shown is quoted because it most likely holds the window's reason for refusing.
    const std::string why = boxes.empty() ? "no box" : "\"" + boxes.back().text + "\"";
    fail("window-closes", "the window refused to close with the trap out and every device well (" +
                              (run_.active ? run_.kind + " never ended" : run_.endedBy) + "; " +
                              why + "; " + runState() + ")");
}

void DayChecks::noteNoNewRun(const std::string& state) {
    fail("new-run-starts", "no run started for a trap inserted with every device well after the " +
                               run_.endedBy + " (" + state + ")");
}

void DayChecks::onRequest(const Cal3300Sim::Request& request) {
    // Counts reads as well as writes, since a reply to either can be junk.
    if (garbledSince_) ++requestsWhileGarbled_;
    if (request.function == kWriteRegister && request.number == kKeypadRegister &&
        request.data == kLockCommand) {
        onKeypadLockRequest();
    }
    if (request.function != kWriteRegister || request.number != kSetPointRegister) return;
    // Until the first write the heater has a set point the program did not give it, and
    // checkHeaterAtSp2() stays silent.
    setPointWritten_ = true;
    const std::string value = tenthsText(request.data);
    trace_.add(rig_.elapsed(), "heater hears set point " + value);
    if (!rig_.controller.keypadLocked()) {
        fail("setpoint-writes", "set point " + value + " written with the keypad unlocked");
    }
    const bool isSp1 = request.data == setPoint1Tenths();
    // Keeps the value as it went out. If set point 2 is then changed on the panel, the heater may
    // still hold this one and be right.
    if (request.data == setPoint2Tenths()) standbyWritten_ = request.data;
    if (!isSp1 && request.data != setPoint2Tenths()) {
        fail("setpoint-writes", "set point " + value + " is neither SP1 " +
                                    tenthsText(setPoint1Tenths()) + " nor SP2 " +
                                    tenthsText(setPoint2Tenths()));
    }
    // A zero time means that set point 1 has not ended. If it ended at 500.00 s, a write heard at
    // 500.03 s is within the 50 ms and passes; one at 500.08 s does not.
    const bool inRun =
        run_.setPoint1Allowed || (run_.setPoint1EndedAt != Duration{} &&
                                  rig_.elapsed() - run_.setPoint1EndedAt <= kFrameInFlight);
    if (isSp1 && !inRun) {
        fail("sp1-outside-run", "set point 1 (" + value +
                                    ") written with no trap run or SP1 tune on (" + run_.endedBy +
                                    ")");
    }
    // Last, because it reads back from the heater what was sent ahead of this set point.
    checkCompanions(request.data);
}

void DayChecks::endSetPoint1(Duration at) {
    // Only the first call of a run stamps the time. An abort followed by the run's end would
    // otherwise renew the allowance for a frame on the wire.
    if (run_.setPoint1Allowed) run_.setPoint1EndedAt = at;
    run_.setPoint1Allowed = false;
}

// Closes the run in the books and sets a time by which the heater has to be back at set point 2.
// The kind is kept in the text because later findings name the run that ended.
void DayChecks::endRun(const std::string& cause) {
    endSetPoint1(rig_.elapsed());
    run_.active = false;
    run_.endedAt = rig_.elapsed();
    run_.endedBy = run_.kind + " ended by " + cause;
    due_.push_back({rig_.elapsed(), rig_.elapsed() + kSettle, run_.endedBy});
}

void DayChecks::onRunEvent(RunEvent event, const QString& detail) {
    // Temperature samples are no steps of a run; let through, each would raise the number of
    // keypad locks allowed.
    if (event == RunEvent::Temperature) return;
    // A run's step (its start, the soak's end, an abort, a tune's start) may bring a locked write;
    // a set point 2 refused ("ERR1") is tried again up to three times, once the controller
    // answers a read.
    writesAsked_.push_back(rig_.elapsed());
    if (event == RunEvent::Error && detail == "ERR1") {
        // With the entry above this makes four, so a refusal allows up to 4 x 16 = 64 more lock
        // requests within the window.
        writesAsked_.insert(writesAsked_.end(), kOwedStandbyRetries, rig_.elapsed());
    }
    trace_.add(rig_.elapsed(), "record: " + std::string(eventText(event)) +
                                   (detail.isEmpty() ? "" : " (" + detail.toStdString() + ")"));
    // The garbled line has been told, in or out of a run: the spell needs no finding.
    if (event == RunEvent::Error && (detail == "ERR2" || detail == "ErrC") && garbledSince_) {
        garbleTold_ = true;
    }
    // A fresh opening ends the excuse that the line was lost, so the heater is held to its set
    // point again.
    if (event == RunEvent::Open) lineLostSinceOpen_ = false;
    // Each run's end brings its own prompt: two runs' prompts are not one told twice.
    if (event == RunEvent::RunEnd) {
        stimuli_.push_back(rig_.elapsed());
        // The flag speaks for the whole run, since any outage in it clears the flag; a note in the
        // outcome then has no ground.
        if (run_.detectorSound && detail.contains(" (detector ")) {
            fail("detector-note", run_.kind + " ended \"" + detail.toStdString() +
                                      "\" with the detector answering throughout");
        }
    }
    if (event == RunEvent::RunStart) {
        ++runsStarted_;
        run_.active = true;
        run_.kind = detail.toStdString();
        // A tune of set point 2 is left out, so set point 1 written during it is a finding.
        run_.setPoint1Allowed = detail == "trap" || detail == "tune SP1";
        run_.setPoint1EndedAt = {};
        run_.stops = 0;
        run_.detectorSound = detectorSound();
        // The new run may heat before the old deadlines pass, and they would then find set point 1
        // in the heater and blame the run before.
        due_.clear();
    } else if (!run_.active) {
        // The events that follow belong to a run; with none on there is nothing to end.
        return;
    } else if (event == RunEvent::Abort) {
        const std::string why = detail.toStdString();
        // Only these three reasons count as stopping a run; an abort for another cause does not
        // add to the number.
        if (why == "operator" || why == "trap removed" || why == "program ended") {
            if (++run_.stops > 1) fail("one-abort", run_.kind + " stopped again (" + why + ")");
        }
        // The run stays active after an abort until its end is recorded, but set point 1 is
        // forbidden from here and the heater has a deadline already.
        endSetPoint1(rig_.elapsed());
        run_.endedBy = run_.kind + " aborted (" + detail.toStdString() + ")";
        due_.push_back({rig_.elapsed(), rig_.elapsed() + kSettle,
                        run_.kind + " aborted (" + detail.toStdString() + ")"});
    } else if (event == RunEvent::SoakEnd || event == RunEvent::TuneEnd) {
        // The run goes on, cooling or winding up, so only the leave to write set point 1 ends.
        endSetPoint1(rig_.elapsed());
    } else if (event == RunEvent::EndOfAnalysis) {
        endRun("its end of analysis");
    } else if (event == RunEvent::Error && detail == "ErrC" && rig_.form->Cal33001->LineLost()) {
        // Stamped before the run is ended, so the heater check that this end brings finds the
        // controller excused. ErrC without a lost line does not end the run here.
        controllerOutAt_ = rig_.elapsed();
        endRun("the controller's line lost");
    } else if (event == RunEvent::Close) {
        endRun("the line's close (" + detail.toStdString() + ")");
    }
}

// The program's line may be gone while the device is back behind it: until "Open Comms" takes
// it up again, nothing can reach the heater either.
bool DayChecks::controllerExcusedSince(Duration since) const {
    if (lineLostSinceOpen_ || rig_.form->Cal33001->LineLost()) return true;
    // Duration::min() stands for never out. For a cause at 600 s an outage last seen at 592 s
    // excuses the controller, as 592 is past 590; one at 585 s does not. An outage after the cause
    // excuses it as well.
    return controllerOutAt_ != Duration::min() && controllerOutAt_ >= since - kWriteSpan;
}

void DayChecks::checkHeaterAtSp2(const std::string& when, Duration since) {
    // With nothing written yet, or a controller that may have missed the write, the heater's state
    // proves nothing about the program.
    if (!setPointWritten_ || controllerExcusedSince(since)) return;
    const std::optional<std::uint16_t> setPoint = rig_.controller.registerValue(kSetPointRegister);
    // Set point 2 changed on the front panel reaches the heater with its next write; until
    // then the one written last stands by. A heater that never took set point 2 (its write
    // refused, then the link closed by the operator) keeps its own, cooler set point.
    if (setPoint && *setPoint != setPoint2Tenths() && *setPoint != standbyWritten_ &&
        *setPoint > setPoint2Tenths()) {
        // Say set point 2 is now 45.0 and was last written as 50.0: a heater at 45.0 or 50.0
        // passes, one at 40.0 passes as cooler, and one at 220.0 is the finding.
        fail("heater-at-sp2", when + ": the heater stands at " + tenthsText(*setPoint) +
                                  ", not SP2 " + tenthsText(setPoint2Tenths()));
    }
    // Judged apart from the set point, as a heater can hold the right one and still be tuning.
    if (rig_.controller.tuning()) fail("tune-stopped", when + ": the heater is still auto-tuning");
}

void DayChecks::checkDueSp2() {
    const Duration now = rig_.elapsed();
    // A box or dialog opened inside the abort's locked write holds the write until it is
    // answered (waits nest on the one thread): the time it is up does not count.
    if (rig_.dialogs.openNow() > 0) {
        // All deadlines move together, because one held write holds up whatever waits behind it.
        for (Sp2Due& due : due_) due.deadline = std::max(due.deadline, now + kSettle);
        return;
    }
    for (auto due = due_.begin(); due != due_.end();) {
        if (now < due->deadline) {
            ++due;
            continue;
        }
        checkHeaterAtSp2(secondsText(now - due->since) + " s after " + due->cause, due->since);
        // Each cause is judged once, when its deadline passes, and then forgotten; erase() gives
        // the next one to look at.
        due = due_.erase(due);
    }
}

void DayChecks::checkFlags() {
    // The program gets kSettle after a run's end to clear its flags and lamps before they count as
    // left over.
    if (run_.active || rig_.elapsed() - run_.endedAt < kSettle) return;
    TMivraForm& form = *rig_.form;
    const std::string after =
        " " + secondsText(rig_.elapsed() - run_.endedAt) + " s after the " + run_.endedBy;
    if (form.tuning()) fail("stale-flags", "tuning() still set" + after);
    if (form.pdsLighttHeat->lit()) fail("stale-flags", "the Hot lamp still lit" + after);
    if (form.Abort1->isEnabled()) fail("stale-flags", "Abort still enabled" + after);
    // The flag may rightly stay while the trap is still in, so it counts as stale only once the
    // window's own lamp shows the trap out.
    if (form.sampleIn() && !form.ApdsLightSample->lit()) {
        fail("stale-flags", "sampleIn() set with the trap seen out" + after);
    }
}

void DayChecks::checkBoxes() {
    const std::vector<RecordingDialogs::Box>& boxes = rig_.dialogs.boxes();
    // The index is kept between calls, so each box is traced and judged once, in the order they
    // opened.
    for (; boxesSeen_ < boxes.size(); ++boxesSeen_) {
        const RecordingDialogs::Box& box = boxes[boxesSeen_];
        const Duration opened = box.opened.time_since_epoch();
        trace_.add(opened, "box: " + box.text);
        if (terminationAt_) continue;  // boxes after a termination close at once
        // Goes back to the nearest earlier box with the same text and stops there; older ones were
        // compared when that one was judged. The test comes before the decrement, so an unsigned
        // index of 0 ends the loop.
        for (std::size_t earlier = boxesSeen_; earlier-- > 0;) {
            if (boxes[earlier].text != box.text) continue;
            const Duration before = boxes[earlier].opened.time_since_epoch();
            // Both ends count, as a click and the box it opens can share one virtual moment.
            const bool stimulus = std::any_of(stimuli_.begin(), stimuli_.end(), [&](Duration at) {
                return at >= before && at <= opened;
            });
            if (!stimulus) {
                fail("box-repeated", "\"" + box.text + "\" again at " + secondsText(opened) +
                                         " s with nothing done since " + secondsText(before) +
                                         " s");
            }
            break;
        }
    }
}

void DayChecks::checkEventRate() {
    const Duration now = rig_.elapsed();
    const std::uint64_t events = rig_.runtime.eventsRun();
    // Measured over at least one virtual second, so a short burst is averaged out: 5000 events in
    // 2 s make 2500 a second and fail, while the same number in 4 s passes.
    if (now - lastStep_ >= seconds(1)) {
        const double rate = static_cast<double>(events - eventsAtLastStep_) /
                            std::chrono::duration<double>(now - lastStep_).count();
        if (rate > kMostEventsPerSecond) {
            fail("event-rate",
                 std::to_string(static_cast<long>(rate)) + " events a virtual second");
        }
        // Both marks move together and only when a rate was taken, so the next one starts where
        // this one ended.
        eventsAtLastStep_ = events;
        lastStep_ = now;
    }
}

void DayChecks::checkGarbledLine() {
    if (!garbledSince_ || garbleTold_) return;
    if (rig_.elapsed() - *garbledSince_ >= kGarbleLimit && requestsWhileGarbled_ >= kGarbledPolls) {
        garbleTold_ = true;  // one finding per spell
        fail("err2-liveness", "the controller's replies have all been junk for " +
                                  secondsText(rig_.elapsed() - *garbledSince_) + " s (" +
                                  std::to_string(requestsWhileGarbled_) +
                                  " requests) and neither ERR2 nor ErrC was shown");
    }
}

void DayChecks::checkStep() {
    // After a finding the rest would only be its echo, and once the window has closed the form's
    // state has nothing more to say.
    if (finding_ || closed_) return;
    // Comes before the checks, which rely on its time stamps to tell an excused controller from a
    // failing program.
    noteHealth();
    if (!detectorSound()) run_.detectorSound = false;
    checkBoxes();
    checkDueSp2();
    checkFlags();
    checkEventRate();
    checkGarbledLine();
    checkCloseInTime();
    checkRunStarts();
    checkStagePhase();
}

// Looks from both sides: the instrument has to answer, and the program's port has to be open and
// not lost.
bool DayChecks::detectorSound() const {
    SerialPort& port = rig_.form->port();
    return rig_.detectorAnswers() && port.isOpen() && !port.isLost();
}

void DayChecks::checkStagePhase() {
    // Both are read at the same step, so the pair is one that stood together and not a mix of two
    // moments.
    const RunStage stage = rig_.form->stage();
    const Cal3300Phase phase = rig_.form->Cal33001->phase();
    if (!stagePhaseAllowed(stage, phase)) {
        fail("stage-phase",
             "the window's " + stagePhaseText(stage, phase) + " (" + runState() + ")");
    }
}

// Checked as set point 1 or 2 reaches the heater: the companions went out just before, under
// the same keypad lock, unless the controller refused or missed one of them.
void DayChecks::checkCompanions(std::uint16_t setPoint) {
    // A heater that was auto-tuning (its tune left on by a lost line) sets its own PID set as the
    // tune ends.
    const Duration recent = rig_.elapsed() - kWriteSpan;
    // In these cases a companion may have been missed or overwritten without the program's doing,
    // so what the heater holds proves nothing.
    if (controllerOutAt_ >= recent || heaterTunedAt_ >= recent || rig_.controllerNoisy()) return;
    const TCal3300& cal = *rig_.form->Cal33001;
    const Cal3300Sim::PidValues pid = rig_.controller.pid();
    const std::optional<std::uint16_t> ramp = rig_.controller.registerValue(kRampSwitchRegister);
    // Compares the whole set at once. The casts bring the panel's numbers to the width of the
    // heater's registers.
    const auto same = [&](const TTuneRec& set) {
        return pid == Cal3300Sim::PidValues{static_cast<std::uint16_t>(set.Band),
                                            static_cast<std::uint16_t>(set.Intt),
                                            static_cast<std::uint16_t>(set.Dert),
                                            static_cast<std::uint16_t>(set.Cyct)};
    };
    std::string wrong;
    // A tune's ending writes no set point: one heard then left as the tune's target, just before
    // the abort.
    if (cal.phase() == Cal3300Phase::TunePreparing || cal.phase() == Cal3300Phase::TuneEnding) {
        // The tuning phases come first because a tune's target has the value of set point 1 or 2
        // but goes out with settings of its own.
        if (pid.band != 1 || pid.cycleTime != 20)
            wrong = "a tune's target without band 1, cycle 20";
    } else if (setPoint == setPoint1Tenths() && setPoint != setPoint2Tenths()) {
        if (!same(cal.Sp1TuneVals)) wrong = "set point 1 without the SP1 PID set";
        // An empty value is not equal to 1, so a ramp that cannot be read counts as not on.
        if (cal.RampOn() && ramp != 1) wrong = "set point 1 without the ramp on";
    } else if (setPoint == setPoint2Tenths()) {
        // The kind outlasts its run, so it also tells of a tune that has just ended; the ramp is
        // not looked at then.
        const bool tuneEnd = run_.kind.rfind("tune", 0) == 0;
        if (!same(cal.Sp2TuneVals)) wrong = "set point 2 without the SP2 PID set";
        // If both tests fail only the second text stays, but the finding lists the sets
        // themselves, so the PID difference can still be read from it.
        if (!tuneEnd && ramp.value_or(0) != 0) wrong = "set point 2 with the ramp on";
    }
    if (wrong.empty()) return;
    // Written as band/integral/derivative/cycle time, so a tune's target begins with 1 and ends
    // with 20.
    const auto text = [](int band, int integral, int derivative, int cycleTime) {
        return std::to_string(band) + "/" + std::to_string(integral) + "/" +
               std::to_string(derivative) + "/" + std::to_string(cycleTime);
    };
    fail("setpoint-companions", wrong + " (the heater's PID " +
                                    text(pid.band, pid.integral, pid.derivative, pid.cycleTime) +
                                    ", SP1's " +
                                    text(cal.Sp1TuneVals.Band, cal.Sp1TuneVals.Intt,
                                         cal.Sp1TuneVals.Dert, cal.Sp1TuneVals.Cyct) +
                                    ", SP2's " +
                                    text(cal.Sp2TuneVals.Band, cal.Sp2TuneVals.Intt,
                                         cal.Sp2TuneVals.Dert, cal.Sp2TuneVals.Cyct) +
                                    ", " + std::string(phaseName(cal.phase())) + ")");
}

void DayChecks::checkSettingsKept() {
    const SettingsKeys saved = settingsKeys(rig_.readConfig());
    for (const auto& key : keys_) {
        // Only the presence of section and key is compared. Values may have changed during the
        // day, and keys added since are no finding.
        if (std::find(saved.begin(), saved.end(), key) == saved.end()) {
            fail("settings-kept", "config.ini lost [" + key.first + "] " + key.second);
        }
    }
}

void DayChecks::checkRunRecord() {
    const QDir folder(QString::fromStdString(rig_.runRecordFolder()));
    // Each file is judged by itself: the time order and the open run start afresh, so a run's
    // start and its outcome are looked for in the same file.
    for (const QFileInfo& day : folder.entryInfoList({"*.csv"}, QDir::Files, QDir::Name)) {
        QFile file(day.absoluteFilePath());
        if (!file.open(QIODevice::ReadOnly)) continue;
        const std::string name = day.fileName().toStdString();
        const QByteArray text = file.readAll();
        // Told once for the file; its lines are still read below, and a cut last line is dropped
        // with what follows the last break.
        if (!text.isEmpty() && !text.endsWith("\r\n")) {
            fail("run-record-lines", name + ": the last line is not whole");
        }
        QList<QByteArray> lines = text.split('\n');
        lines.removeLast();  // what follows the last line break
        QDateTime previous;
        std::optional<std::string> openRun;
        // Starts at 1, so the first line is passed over; the line numbers in the findings count
        // from 1 and include it.
        for (qsizetype index = 1; index < lines.size(); ++index) {
            // Splitting at the line feed leaves the carriage return behind, which would otherwise
            // end up in the last field and spoil the outcome's match.
            const QByteArray line = lines[index].chopped(lines[index].endsWith('\r') ? 1 : 0);
            const std::vector<std::string> fields = csvFields(line);
            const std::string where = name + " line " + std::to_string(index + 1);
            if (fields.size() != 7) {
                fail("run-record-lines", where + " has " + std::to_string(fields.size()) +
                                             " fields: " + line.toStdString());
                // The rest reads fields by position up to the seventh, so a line with fewer must
                // not get that far.
                continue;
            }
            const QDateTime at =
                QDateTime::fromString(QString::fromStdString(fields[0]), Qt::ISODateWithMs);
            // Equal times are in order, as two events can fall in the same millisecond. After a
            // time that cannot be read, the next line has nothing to be compared with.
            if (!at.isValid() || (previous.isValid() && at < previous)) {
                fail("run-record-lines", where + " is out of time order: " + fields[0]);
            }
            previous = at;
            const std::optional<RunEvent> event = eventOf(fields[2]);
            if (!event) fail("run-record-lines", where + " has an unknown event: " + fields[2]);
            if (event == RunEvent::RunStart) {
                // The run left open is told here and then replaced, so the new run is still
                // followed to its own outcome.
                if (openRun) fail("run-outcome", where + ": run " + *openRun + " has no outcome");
                openRun = fields[1];
            } else if (event == RunEvent::RunEnd) {
                if (!openRun) fail("run-outcome", where + ": an outcome with no run to end");
                // The outcome is checked even if no start was seen, as the two mistakes are
                // separate.
                if (!isOutcome(fields[6])) {
                    fail("run-outcome", where + ": unknown outcome \"" + fields[6] + "\"");
                }
                openRun.reset();
            }
        }
        // Catches a run whose start is the last word on it, which the loop cannot tell.
        if (openRun) fail("run-outcome", name + ": run " + *openRun + " has no outcome at the end");
    }
}

void DayChecks::checkHeaterAtTheEnd() {
    // The operator, told the heater may still be hot, closed its link: nothing could reach it.
    TMivraForm& form = *rig_.form;
    // isVisibleTo() asks whether the warning would show if the form did. Plain isVisible() would
    // say no for a window that has already closed.
    if (form.hotHeaterWarning->isVisibleTo(&form) && !form.Cal33001->Active) return;
    if (run_.active) {
        checkHeaterAtSp2("at the program's end during " + run_.kind, rig_.elapsed());
    } else if (!due_.empty()) {
        // The day ended before this deadline came. The oldest cause is taken, and its own time
        // decides whether an outage excuses the heater.
        checkHeaterAtSp2("at the program's end after " + due_.front().cause, due_.front().since);
    } else {
        checkHeaterAtSp2("at the program's end", rig_.elapsed());
    }
}

void DayChecks::checkEnd() {
    // Picks up boxes that opened after the last step. The order of the checks here also decides
    // which finding is kept if more than one rule is broken.
    checkBoxes();
    // A second termination request ends the program at once, whatever the heater is doing.
    if (!endedAtOnce_) checkHeaterAtTheEnd();
    checkSettingsKept();
    checkRunRecord();
}

}  // namespace kyrno::days
