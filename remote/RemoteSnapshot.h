#pragma once

#include <QDateTime>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kyrno::remote {

// A serial line as the panel shows it.
enum class LineState { Up, Lost, Closed };

// What the remote status and the metrics are made from: plain values the window fills from what
// it already holds. A value the window does not have is left empty, and is then left out.
struct RemoteSnapshot {
    std::string version;
    // Local time with its offset from UTC, ISO 8601.
    std::string time;

    struct Detector {
        LineState line = LineState::Closed;
        std::optional<double> signal;
        std::string signalText;
        std::optional<std::string> gain;
        std::optional<std::string> mode;
        std::optional<int> filter;
        std::optional<bool> argon;
        std::optional<bool> air;
        std::optional<bool> sampleTrap;
    } detector;

    struct Controller {
        bool inUse = false;
        LineState line = LineState::Closed;
        std::optional<double> temperature;
        std::optional<std::string> display;
        std::optional<double> setPoint1;
        std::optional<double> setPoint2;
    } controller;

    struct Run {
        bool active = false;
        std::optional<std::string> kind;
        // The current stage's name, and every stage's, for one series each.
        std::string stage;
        std::vector<std::string> stages;
        // The stage in the operator's words.
        std::string step;
        std::optional<int> soakSecondsLeft;
        bool soakLamp = false;
        bool sampleTrapLamp = false;
        bool hotLamp = false;
    } run;

    struct Curve {
        std::optional<int> run;
        bool live = false;
        std::vector<double> seconds;
        std::vector<double> degrees;
    } curve;

    struct Health {
        enum class Verdict { Unjudged, Usual, Slower };
        Verdict verdict = Verdict::Unjudged;
        int runsJudged = 0;
        std::optional<double> lastHeatingRate;
        std::optional<double> latestHeatingRate;
        std::optional<double> usualHeatingRate;
    } health;

    // Runs ended since the program started, by kind and outcome class.
    struct RunCount {
        std::string kind;
        std::string outcome;
        std::uint64_t count = 0;
    };
    std::vector<RunCount> runsEnded;

    // What the line monitor counts.
    struct LineCounts {
        std::uint64_t badReplies = 0;
        std::uint64_t silences = 0;
    };
    LineCounts detectorCounts;
    LineCounts controllerCounts;
    std::uint64_t keypadLockRetries = 0;
};

// A time as ISO 8601 with its offset from UTC, whatever its time spec
// ("2026-12-18T10:15:02+01:00").
std::string isoTimeWithOffset(const QDateTime& at);

std::string_view lineStateName(LineState state);
std::string_view verdictName(RemoteSnapshot::Health::Verdict verdict);

// A run's outcome in the run record's words ("completed", "completed (detector lost)", "aborted
// by the operator", "controller error ERR3", "line lost", ...) as one of "completed", "aborted"
// and "error".
std::string_view outcomeClass(std::string_view outcome);

// The kind of a run in the run record's words ("trap", "tune SP1") as "trap" or "tune".
std::string_view runKindClass(std::string_view kind);

}  // namespace kyrno::remote
