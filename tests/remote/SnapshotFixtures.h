/*
 * Builds the two snapshots that the metrics and status tests start from: a busy instrument and one
 * that has just started. Each call returns a new value, so a test may change its own freely. The
 * expected texts in those tests repeat the numbers set here, so a change here has to be made there
 * too.
 */
#pragma once

#include "RemoteSnapshot.h"

namespace kyrno::remote {

// A trap run soaking, with the controller in use and runs behind it.
inline RemoteSnapshot soakingSnapshot() {
    RemoteSnapshot s;
    s.version = "0.1.0.0";
    s.time = "2026-12-18T10:15:02+01:00";
    // Designated initializers have to follow the order in which the fields are declared.
    s.detector = {.line = LineState::Up,
                  .signal = 1234.5,
                  .signalText = "1234.5",
                  .gain = "100",
                  .mode = "Ratio",
                  .filter = 32,
                  .argon = true,
                  .air = false,
                  .sampleTrap = true};
    s.controller = {.inUse = true,
                    .line = LineState::Up,
                    .temperature = 312.4,
                    .display = "312.4",
                    .setPoint1 = 450,
                    .setPoint2 = 40};
    s.run = {.active = true,
             .kind = "trap",
             .stage = "trap_soaking",
             .stages = {"closed", "ready", "trap_heating", "trap_soaking", "trap_cooling"},
             .step = "Soak 7 s left",
             .soakSecondsLeft = 7,
             .soakLamp = true,
             .sampleTrapLamp = true,
             .hotLamp = true};
    // Seconds and degrees pair up by index: 41.2 at 0 s, 55 at 1.5 s, 80.3 at 3 s.
    s.curve = {.run = 12, .live = true, .seconds = {0, 1.5, 3}, .degrees = {41.2, 55, 80.3}};
    // The three rates differ, so a test notices when one is put out in another's place.
    s.health = {.verdict = RemoteSnapshot::Health::Verdict::Slower,
                .runsJudged = 31,
                .lastHeatingRate = 9.8,
                .latestHeatingRate = 7.5,
                .usualHeatingRate = 10.1};
    // Kind, outcome class and count; the first becomes the sample with kind "trap", outcome
    // "completed" and value 3.
    s.runsEnded = {{"trap", "completed", 3}, {"trap", "aborted", 1}, {"tune", "error", 2}};
    s.detectorCounts = {.badReplies = 4, .silences = 5};
    s.controllerCounts = {.badReplies = 6, .silences = 7};
    s.keypadLockRetries = 8;
    return s;
}

// The program just started: no controller in use, no reply yet, no run.
inline RemoteSnapshot bareSnapshot() {
    // Fields not set below keep their defaults, which the status test expects to see as null,
    // false, "unjudged" or empty.
    RemoteSnapshot s;
    s.version = "0.1.0.0";
    s.time = "2026-12-18T10:15:02+01:00";
    s.detector.line = LineState::Lost;
    s.run.stage = "closed";
    s.run.stages = {"closed", "ready"};
    s.run.step = "Closed";
    return s;
}

}  // namespace kyrno::remote
