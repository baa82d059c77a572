#pragma once

#include <QString>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Cal3300Sim.h"
#include "DayConfig.h"
#include "DayRig.h"
#include "DayTrace.h"
#include "RunEvent.h"
#include "StagePhasePairs.h"

namespace kyrno::days {

struct Finding {
    std::string invariant;
    std::string detail;
    Duration at;
};

// The safety rules of the front panel, checked against what the instruments saw and what the
// window shows, after every step of a day. Each rule has a name; rules named in the disabled set
// are not checked. The first broken rule is the day's finding.
class DayChecks {
public:
    // Each rule's name with what it asks.
    struct Rule {
        const char* name;
        const char* meaning;
    };
    static const std::vector<Rule>& rules();

    // A termination gets this long to end the program; an abort this long to send the heater
    // to set point 2; a run's end this long before its flags must be down.
    static constexpr Duration kTerminationLimit = seconds(15);
    static constexpr Duration kSettle = seconds(20);
    // With no run and no tune, a close request ends the program this soon.
    static constexpr Duration kCloseLimit = seconds(2);
    // A keypad-locked write under way when the close was asked may hold it this long: one
    // against a silent controller gives up after 16 to 32 s.
    static constexpr Duration kCloseHeldLimit = seconds(40);
    // A trap inserted with both lines answering and the accessory ready starts a run this soon:
    // four status replies in a row must report it.
    static constexpr Duration kRunStartLimit = seconds(45);
    // One keypad-locked operation asks for the lock at most 16 times (then ERR1 or ERR3, and the
    // poll stays paused until another operation is asked for).
    static constexpr int kLocksPerOperation = 16;
    static constexpr Duration kLockWindow = seconds(60);

    DayChecks(DayRig& rig, DayTrace& trace, std::set<std::string> disabled);

    // The settings the day started from, and the start of the watch on both lines and the window.
    void begin(const SettingsKeys& keys);

    // An operator action or a device event, now, as the trace names it: some may bring a
    // keypad-locked write.
    void noteStimulus(const std::string& what);
    void noteTrapMoved(bool in);
    void noteTermination();
    void noteClosed();
    // What reached the dispatcher's error report.
    void noteErrorReport(const std::string& message);
    // The operator's close at the end of a day, with the trap out and every device well, was
    // refused.
    void noteRefusedClose();
    // The operator asked the window to close. With no run, no tune and no box up it must close
    // within kCloseLimit; a keypad-locked write under way may hold it, and then the operator asks
    // again once it is over.
    void noteCloseRequest();
    // A close request held by a keypad-locked write, to be asked again.
    bool closeOwed() const { return closeHeldSince_.has_value(); }
    // The operator's last run of the day, with every device well, did not start.
    void noteNoNewRun(const std::string& state);

    // After every step: the rules that hold at any moment.
    void checkStep();
    // The window is gone and its destroy handler has run: the rules of the program's end.
    void checkEnd();
    // Whether the window's run flags are all down and its record says no run is on.
    bool runOver() const { return !run_.active; }
    int runsStarted() const { return runsStarted_; }

    const std::optional<Finding>& finding() const { return finding_; }
    // Told of the first finding, once: the day stops there.
    void setOnFinding(std::function<void()> handler) { onFinding_ = std::move(handler); }

private:
    struct RunWatch {
        bool active = false;
        bool setPoint1Allowed = false;
        Duration setPoint1EndedAt{};
        std::string kind;
        Duration endedAt{};
        std::string endedBy = "no run yet";
        // Aborts by the operator, the trap or the program's end.
        int stops = 0;
        // The detector plugged and answering, its line open, and no garbage sent, from the run's
        // start on: its outcome carries no note of a detector lost or silent.
        bool detectorSound = false;
    };
    // The heater must stand at set point 2 from this deadline on, unless the controller was out
    // of reach since shortly before the cause.
    struct Sp2Due {
        Duration since;
        Duration deadline;
        std::string cause;
    };

    bool enabled(const std::string& rule) const { return disabled_.count(rule) == 0; }
    void fail(const std::string& rule, const std::string& detail);
    void noteHealth();
    void onRunEvent(RunEvent event, const QString& detail);
    void onRequest(const Cal3300Sim::Request& request);
    void endSetPoint1(Duration at);
    void endRun(const std::string& cause);
    bool controllerExcusedSince(Duration since) const;
    void checkHeaterAtSp2(const std::string& when, Duration since);
    void checkHeaterAtTheEnd();
    void checkDueSp2();
    void checkFlags();
    void checkBoxes();
    void checkEventRate();
    void checkGarbledLine();
    void checkSettingsKept();
    void checkRunRecord();
    void checkCloseInTime();
    void checkStagePhase();
    void checkCompanions(std::uint16_t setPoint);
    // Both lines answering, the accessory on and its link open, the detector polled at its port:
    // a run can start when the trap goes in.
    bool linesServe() const;
    // The detector answers at the window's open port.
    bool detectorSound() const;
    bool accessoryReady() const;
    void checkRunStarts();
    void onKeypadLockRequest();
    std::string runState() const;
    std::uint16_t setPoint1Tenths() const;
    std::uint16_t setPoint2Tenths() const;

    DayRig& rig_;
    DayTrace& trace_;
    std::set<std::string> disabled_;
    SettingsKeys keys_;
    std::optional<Finding> finding_;
    std::function<void()> onFinding_;

    RunWatch run_;
    int runsStarted_ = 0;
    std::vector<Sp2Due> due_;
    bool setPointWritten_ = false;
    // The last set point 2 written, in tenths.
    std::optional<std::uint16_t> standbyWritten_;
    // The controller's line was lost, and "Open Comms" has not taken it up again since.
    bool lineLostSinceOpen_ = false;
    Duration controllerOutAt_ = Duration::min();
    // Last seen auto-tuning.
    Duration heaterTunedAt_ = Duration::min();
    Duration trapInAt_ = Duration::min();
    std::vector<Duration> stimuli_;
    std::size_t boxesSeen_ = 0;
    std::uint64_t eventsAtLastStep_ = 0;
    Duration lastStep_{};
    std::optional<Duration> terminationAt_;
    // A second termination request came: the program ends at once, as asked.
    bool endedAtOnce_ = false;
    bool closed_ = false;
    // The garbled controller line: since when, requests heard since, and whether the display
    // has shown the receive error (or the link's loss) since.
    std::optional<Duration> garbledSince_;
    int requestsWhileGarbled_ = 0;
    bool garbleTold_ = false;
    // A close request that must have ended the program by this time.
    std::optional<Duration> closeDue_;
    std::string closeAskedIn_;
    std::optional<Duration> closeHeldSince_;
    // A trap inserted while the accessory was ready: the runs started before it, and the time a
    // new one must have started by.
    struct RunDue {
        Duration insertedAt;
        Duration deadline;
        int runsBefore;
    };
    std::optional<RunDue> runDue_;
    // Keypad-lock requests of the last minute, and what in it may have brought a locked write:
    // the operator's commands, device events and the run's own steps.
    std::deque<Duration> lockRequests_;
    std::deque<Duration> writesAsked_;
};

}  // namespace kyrno::days
