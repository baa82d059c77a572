#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "DurableAppend.h"
#include "SlowDisk.h"

namespace kyrno {
namespace {

using namespace std::chrono_literals;
using Clock = SlowDisk::Clock;

constexpr std::string_view kHeader = "time,value\n";

std::string line(int number) {
    return std::to_string(number) + ",reading\n";
}

std::string contents(const std::string& path) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) return "(missing)";
    return file.readAll().toStdString();
}

// True once done() holds, false after five seconds without.
template <typename Done>
bool eventually(Done done) {
    const Clock::time_point end = Clock::now() + 5s;
    while (!done() && Clock::now() < end) std::this_thread::sleep_for(5ms);
    return done();
}

double milliseconds(Clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

// Lines appended to a file in a fresh folder, on a disk whose sync takes half a second.
class DurableAppendOnASlowDisk : public ::testing::Test {
protected:
    QTemporaryDir folder;
    const std::string path = folder.filePath("day.csv").toStdString();
    SlowDisk disk{500ms};
    std::unique_ptr<DurableAppend> file = std::make_unique<DurableAppend>(disk.sync());
};

// A reading a second would otherwise stall the interface thread for the whole sync: here the
// caller only hands each line over, while the file is still made durable about once a second.
TEST_F(DurableAppendOnASlowDisk, TheCallerNeverWaitsForTheSyncAndEachSecondIsMadeDurable) {
    struct Appended {
        Clock::time_point at;
        off_t end;
    };
    // The day's file is there already, so every sync is of the file.
    std::string expected(kHeader);
    {
        QFile existing(QString::fromStdString(path));
        ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
        existing.write(expected.data(), static_cast<qint64>(expected.size()));
    }
    std::vector<Appended> appended;
    Clock::duration longest{};
    for (int number = 0; number < 200; ++number) {
        const Clock::time_point start = Clock::now();
        ASSERT_EQ(file->append(path, kHeader, line(number)), "");
        const Clock::time_point end = Clock::now();
        longest = std::max(longest, end - start);
        expected += line(number);
        appended.push_back({end, static_cast<off_t>(expected.size())});
        std::this_thread::sleep_until(start + 50ms);
    }
    ASSERT_EQ(contents(path), expected);
    file.reset();
    std::printf("longest append: %.3f ms beside a sync of 500 ms\n", milliseconds(longest));
    EXPECT_LT(longest, 50ms) << "the caller waited on the disk";

    const std::vector<SlowDisk::Sync> syncs = disk.syncsOf(path);
    ASSERT_FALSE(syncs.empty());
    EXPECT_EQ(syncs.back().size, static_cast<off_t>(expected.size())) << "the last sync";
    // The last is the destructor's, which does not wait its turn.
    for (std::size_t next = 1; next + 1 < syncs.size(); ++next) {
        EXPECT_GE(syncs[next].start - syncs[next - 1].start, 995ms) << "sync " << next;
    }
    // A line is durable once a sync that began with it in the file has ended: within an
    // interval and a sync of its append, with room for a busy machine.
    Clock::duration longestExposed{};
    for (const Appended& line : appended) {
        const auto durable = std::find_if(syncs.begin(), syncs.end(),
                                          [&](const auto& sync) { return sync.size >= line.end; });
        ASSERT_NE(durable, syncs.end());
        longestExposed = std::max(longestExposed, durable->end - line.at);
    }
    std::printf("syncs: %zu in 10 s; longest a line waited to be durable: %.0f ms\n", syncs.size(),
                milliseconds(longestExposed));
    EXPECT_LT(longestExposed, 1500ms + 250ms);
}

// What a killed process keeps: every line is in the file, whole and in order, the moment its
// append returns, whatever the sync is doing.
TEST_F(DurableAppendOnASlowDisk, EachLineIsInTheFileWhenItsAppendReturns) {
    std::string expected(kHeader);
    for (int number = 0; number < 40; ++number) {
        ASSERT_EQ(file->append(path, kHeader, line(number)), "");
        expected += line(number);
        ASSERT_EQ(contents(path), expected) << "after line " << number;
    }
}

// The day's file changes, or someone removes the open one: the next file starts with its header
// and its name is made durable; the file left behind is synced without waiting for the interval.
TEST_F(DurableAppendOnASlowDisk, ANewOrRemovedFileStartsWithItsHeaderAndTheOldOneIsSyncedAtOnce) {
    const std::string next = folder.filePath("next day.csv").toStdString();
    ASSERT_EQ(file->append(path, kHeader, line(1)), "");
    ASSERT_TRUE(eventually([&] { return disk.syncsOf(path).size() == 1; }));
    ASSERT_EQ(file->append(path, kHeader, line(2)), "");
    const Clock::time_point changed = Clock::now();
    ASSERT_EQ(file->append(next, kHeader, line(3)), "");
    ASSERT_TRUE(eventually([&] { return disk.syncsOf(path).size() == 2; }));
    EXPECT_LT(disk.syncsOf(path)[1].start - changed, 800ms) << "the old file waited its turn";
    EXPECT_EQ(disk.syncsOf(path)[1].size, static_cast<off_t>(contents(path).size()));
    EXPECT_FALSE(disk.syncsOf(folder.path().toStdString()).empty()) << "new names never synced";

    ASSERT_TRUE(QFile::remove(QString::fromStdString(next)));
    ASSERT_EQ(file->append(next, kHeader, line(4)), "");
    EXPECT_EQ(contents(path), std::string(kHeader) + line(1) + line(2));
    EXPECT_EQ(contents(next), std::string(kHeader) + line(4));
}

// A sync failure reaches the operator once, by the next append, which still writes its line.
// Only a sync that succeeds again re-arms it.
TEST_F(DurableAppendOnASlowDisk, AFailedSyncIsToldOnceByTheNextAppend) {
    const std::string told = "the disk did not keep what was written (Input/output error)";
    disk.failWith(EIO);
    // The worker takes in how a sync went just after the sync returns.
    const auto appendAfterASync = [&](int number) {
        const std::size_t before = disk.syncsOf(path).size();
        EXPECT_TRUE(eventually([&] { return disk.syncsOf(path).size() > before; }));
        std::this_thread::sleep_for(100ms);
        return file->append(path, kHeader, line(number));
    };
    ASSERT_EQ(file->append(path, kHeader, line(1)), "");
    EXPECT_EQ(appendAfterASync(2), told);
    EXPECT_EQ(appendAfterASync(3), "") << "told again while the disk kept failing";
    disk.failWith(0);
    EXPECT_EQ(appendAfterASync(4), "");
    disk.failWith(EIO);
    EXPECT_EQ(appendAfterASync(5), told) << "a new failure after a success";
    EXPECT_EQ(contents(path),
              std::string(kHeader) + line(1) + line(2) + line(3) + line(4) + line(5));
}

TEST_F(DurableAppendOnASlowDisk, DestructionSyncsAllThatWasAppended) {
    for (int number = 0; number < 10; ++number) {
        ASSERT_EQ(file->append(path, kHeader, line(number)), "");
    }
    file.reset();
    const std::vector<SlowDisk::Sync> syncs = disk.syncsOf(path);
    ASSERT_FALSE(syncs.empty());
    EXPECT_EQ(syncs.back().size, static_cast<off_t>(contents(path).size()));
}

TEST_F(DurableAppendOnASlowDisk, AFileThatCannotBeMadeIsToldAtOnce) {
    const std::string nowhere = folder.filePath("missing/day.csv").toStdString();
    EXPECT_EQ(file->append(nowhere, kHeader, line(1)), "No such file or directory");
    EXPECT_EQ(file->append(path, kHeader, line(2)), "") << "the next file is still taken";
}

}  // namespace
}  // namespace kyrno
