/*
 * Drives a DocumentCache with a clock moved by hand and a snapshot source that numbers its
 * snapshots, so the version in the status text tells which snapshot a document came from.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "DocumentCache.h"

namespace kyrno::remote {
namespace {

TEST(DocumentCache, TheSnapshotIsTakenAtMostOnceASecond) {
    using namespace std::chrono;
    steady_clock::time_point now{};
    int taken = 0;
    DocumentCache cache(
        [&taken] {
            RemoteSnapshot snapshot;
            snapshot.run.stage = "ready";
            snapshot.version = std::to_string(++taken);
            return snapshot;
        },
        [&now] { return now; });
    EXPECT_TRUE(cache.documents().status.contains("\"version\":\"1\""));
    now += milliseconds(999);
    // At 999 ms the first snapshot still serves; one millisecond more completes the second and
    // brings version 2.
    EXPECT_TRUE(cache.documents().status.contains("\"version\":\"1\""));
    EXPECT_EQ(cache.made(), 1);
    now += milliseconds(1);
    EXPECT_TRUE(cache.documents().status.contains("\"version\":\"2\""));
    EXPECT_TRUE(cache.documents().metrics.contains("kyrno_run_active 0"));
    // The clock stands still here, so a thousand reads take no further snapshot.
    for (int i = 0; i < 1000; ++i) cache.documents();
    EXPECT_EQ(cache.made(), 2);
}

}  // namespace
}  // namespace kyrno::remote
