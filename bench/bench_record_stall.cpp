// How long the interface thread spends in one write of the run record while the disk is slow to
// sync, how often the record is synced, and how long a line waits to be durable.

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "RunRecord.h"
#include "SlowDisk.h"

using namespace kyrno;
using Clock = SlowDisk::Clock;

namespace {

// Keeps the fraction, so a write shorter than a millisecond does not show as zero.
double milliseconds(Clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

}  // namespace

int main(int argc, char** argv) {
    int lines = 200;
    int paceMs = 50;
    int syncMs = 500;
    std::string folder;
    // Stops before the last argument, so argv[i + 1] is there to read; an option given last
    // without its value leaves the default.
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--lines") == 0) lines = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "--pace-ms") == 0) paceMs = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "--sync-ms") == 0) syncMs = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "--folder") == 0) folder = argv[i + 1];
    }
    const QTemporaryDir temporary(folder.empty()
                                      ? QDir::tempPath() + "/kyrno-record-XXXXXX"
                                      : QString::fromStdString(folder) + "/kyrno-record-XXXXXX");
    if (!temporary.isValid()) {
        std::fprintf(stderr, "cannot make a folder in %s\n", folder.c_str());
        return 1;
    }

    // The disk's own sync, slowed down by --sync-ms.
    SlowDisk disk(std::chrono::milliseconds(syncMs), DurableAppend::syncToDisk);
    auto record =
        std::make_unique<RunRecord>([] { return QDateTime::currentDateTime(); }, disk.sync());
    record->setFolder(temporary.path().toStdString());
    record->startRun();
    const std::string path = record->fileFor(QDate::currentDate());
    struct Written {
        Clock::time_point at;
        Clock::duration took;
        // The file's size just after the write, which is where this line's bytes end.
        qint64 end;
    };
    std::vector<Written> written;
    for (int line = 0; line < lines; ++line) {
        const Clock::time_point start = Clock::now();
        record->write({RunEvent::Temperature, 450, 40, 100.0f + static_cast<float>(line), {}});
        const Clock::time_point end = Clock::now();
        // The size is asked for after the end time is taken, so the look at the file is not
        // counted in the write.
        written.push_back({end, end - start, QFileInfo(QString::fromStdString(path)).size()});
        // Paced from the start of the write, so its length does not add to the interval: a 10 ms
        // write at a 50 ms pace leaves 40 ms of sleep. A write longer than the pace is followed by
        // the next at once.
        std::this_thread::sleep_until(start + std::chrono::milliseconds(paceMs));
    }
    // The record goes before the syncs are read, so one made as it is destroyed is counted too.
    record.reset();

    // Sorted apart from the written lines, so that a percentile is an index: with 200 lines the
    // median is entry 100, the 99th percentile entry 198 and the longest the last.
    std::vector<Clock::duration> took;
    for (const Written& line : written) took.push_back(line.took);
    std::sort(took.begin(), took.end());
    const std::vector<SlowDisk::Sync> syncs = disk.syncsOf(path);
    Clock::duration longestSync{};
    for (const SlowDisk::Sync& sync : syncs)
        longestSync = std::max(longestSync, sync.end - sync.start);
    Clock::duration longestExposed{};
    for (const Written& line : written) {
        // A line is durable with the first listed sync whose size reaches its end: one ending at
        // byte 1200 is not covered by a sync of 1150 bytes but is by one of 1250. Its wait runs
        // from the return of the write to the end of that sync. A line that no sync covers is left
        // out of the figure.
        const auto durable = std::find_if(syncs.begin(), syncs.end(),
                                          [&](const auto& sync) { return sync.size >= line.end; });
        if (durable != syncs.end())
            longestExposed = std::max(longestExposed, durable->end - line.at);
    }
    std::printf("%d lines every %d ms, each sync slowed by %d ms, in %s\n", lines, paceMs, syncMs,
                temporary.path().toUtf8().constData());
    std::printf(
        "write on the calling thread: median %.3f ms, 99th percentile %.3f ms, longest "
        "%.3f ms (target under a few ms)\n",
        milliseconds(took[took.size() / 2]), milliseconds(took[took.size() * 99 / 100]),
        milliseconds(took.back()));
    std::printf(
        "syncs of the file: %zu, the longest %.0f ms (what a write waited for when it "
        "synced itself)\n",
        syncs.size(), milliseconds(longestSync));
    std::printf("longest a line waited to be durable: %.0f ms (bound: 1 s and one sync)\n",
                milliseconds(longestExposed));
    return 0;
}
