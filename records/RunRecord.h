#pragma once

#include <QDateTime>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "DurableAppend.h"
#include "RecordLineReader.h"
#include "RunEvent.h"

namespace kyrno {

class RunRecordError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The record every trap run and tuning run leaves: a CSV file a day in a folder of its own, one
// line per event (time with its UTC offset, run number, event, the set points in force, the
// temperature, a detail). Each line is handed to the system as it happens, so a killed program
// keeps it, and reaches the disk within about a second without the caller waiting for it, so a
// power cut loses at most the last second. The folder is kept under a size: the oldest days go
// first, never today's.
class RunRecord {
public:
    static constexpr std::int64_t kDefaultMaxMegabytes = 50;
    static constexpr const char* kHeader =
        "time,run,event,set point 1,set point 2,temperature,detail";

    struct Line {
        RunEvent event;
        float setPoint1;
        float setPoint2;
        std::optional<float> temperature;
        std::string_view detail;
    };

    // A run that never got its end: the program ended during it (killed, a crash, a power cut),
    // and the trap may still be in, desorbed.
    struct UnfinishedRun {
        int run;
        QDateTime started;
        // The newest day's file, which holds its last lines.
        std::string file;
        float setPoint1;
        float setPoint2;
    };

    explicit RunRecord(std::function<QDateTime()> wallClock,
                       DurableAppend::Sync sync = DurableAppend::syncToDisk)
        : wallClock_(std::move(wallClock)), file_(std::move(sync)) {}

    void setFolder(std::string folder) { folder_ = std::move(folder); }
    const std::string& folder() const { return folder_; }
    void setMaxMegabytes(std::int64_t megabytes) { maxMegabytes_ = megabytes; }
    std::int64_t maxMegabytes() const { return maxMegabytes_; }

    // Begins the next run: one above the highest run number in today's file. Prunes old days.
    int startRun();
    int run() const { return run_; }

    // A line as it went into its file: where it stands there, and what a reader of the file reads
    // in it.
    struct Written {
        std::string file;
        std::int64_t begin;
        std::int64_t end;
        RecordLine line;
    };

    // Appends one line for the current run; RunRecordError says why when it cannot, or that the
    // disk failed to keep lines written before (told once).
    Written write(const Line& line);

    // The file of the given day.
    std::string fileFor(const QDate& day) const;
    // One line as the record writes it, with its line break.
    static std::string lineText(const QDateTime& at, int run, const Line& line);

    // The last run started in the record, when it has no end: no "run end" line, nor the end
    // of analysis, abort or controller error the first release ended its runs with.
    std::optional<UnfinishedRun> unfinishedRun() const;
    // Gives that run its "run end" line now, with the outcome, in the file that holds its lines.
    void endUnfinishedRun(const UnfinishedRun& run, std::string_view outcome);

private:
    int highestRunToday() const;
    Written append(const std::string& path, int run, const Line& line);
    void prune(const QDate& today) const;

    std::function<QDateTime()> wallClock_;
    std::string folder_;
    std::int64_t maxMegabytes_ = kDefaultMaxMegabytes;
    int run_ = 0;
    DurableAppend file_;
};

}  // namespace kyrno
