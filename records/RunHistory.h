#pragma once

#include <QDateTime>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "RecordLineReader.h"
#include "RunEnding.h"
#include "RunRecord.h"

namespace kyrno {

// A run as its lines in the run record tell it, with the figures a lab compares runs by.
struct RecordedRun {
    // Where its lines stand: usually one stretch of one day's file; a run that went on past
    // midnight goes on in the next day's.
    struct Stretch {
        std::string file;
        std::size_t begin;
        std::size_t end;
    };

    int run = 0;
    QDateTime started;  // at the offset from UTC it was recorded with
    std::string kind;   // "trap", "tune SP1", "tune SP2"
    float setPoint1 = 0;
    float setPoint2 = 0;
    // The outcome its end gives (its "run end" line, or the first release's end: see
    // RunEnding); "program ended" for a run that has none and was followed by another; "in
    // progress" for the last run, when it has none yet.
    std::string outcome;
    // From the first "soak start" to the first "soak end".
    std::optional<double> soakSeconds;
    // From the run's start to its first reading at or above set point 1.
    std::optional<double> secondsToSetPoint1;
    std::optional<float> peakDegrees;
    // From the end of the heating (the soak's end, a tune's end or an abort) to the end of
    // analysis.
    std::optional<double> coolDownSeconds;
    // Degrees a second over the middle of the rise: from 10 % to 90 % of the way from the run's
    // first reading to set point 1. The start (the first reading comes after the controller's
    // set-point write) and the slow approach to the set point say little of the heater.
    std::optional<double> heatingRate;
    std::vector<Stretch> stretches;

    // A trap run that completed, whether or not the detector followed it: its heating tells of
    // the heater all the same.
    bool completedTrapRun() const;
};

// Every run in a run-record folder, read from its day files and kept up to date by reading
// again only the files that changed. It only reads: the files are never changed.
//
// What cannot be read is skipped and counted: a file that is not a run record (its first line is
// not the record's header) or cannot be opened, a damaged line, a half-written last line.
class RunHistory {
public:
    struct Counts {
        int dayFiles = 0;               // run-record files read
        int filesSkipped = 0;           // not run records, or unreadable
        std::int64_t linesSkipped = 0;  // damaged lines and half-written last lines
    };

    void setFolder(std::string folder);
    const std::string& folder() const { return folder_; }

    // Reads the day files that are new or changed since the last call and forgets those gone;
    // true when the runs may have changed.
    bool update();
    // Takes a line the record has just written as the reading of its file would, without
    // reading the file; true when the runs changed (a run started or ended). Lines written to a
    // file that is not as last read (another program wrote to it) are left to the files: they are
    // read again as a run starts or ends.
    bool take(const RunRecord::Written& written);

    // Oldest first.
    const std::vector<RecordedRun>& runs() const { return runs_; }
    const Counts& counts() const { return counts_; }

    // The lines of one run, in order, read again from its files; none when they no longer hold
    // it (pruned since, or replaced).
    static std::optional<std::vector<RecordLine>> linesOf(const RecordedRun& run);

private:
    struct Reading {
        std::int64_t ms;
        float degrees;
        float setPoint1;
    };
    // What one day's file holds: its runs' beginnings, and, first, the lines that carry on a run
    // begun the day before. Figures are kept per piece and joined across files.
    struct Piece {
        int run = 0;
        bool started = false;
        RunEnding ending;
        std::size_t begin = 0;
        std::size_t end = 0;
        std::int64_t startMs = 0;
        int startOffset = 0;
        std::string kind;
        float setPoint1 = 0;
        float setPoint2 = 0;
        std::optional<Reading> firstReading;
        std::optional<Reading> lastReading;
        std::optional<std::int64_t> atSetPoint1Ms;
        // When the rise passed 10 % and 90 % of the way from the first reading to set point 1.
        std::optional<double> tenthMs;
        std::optional<double> ninetiethMs;
        double riseFrom = 0;
        double riseTo = 0;
        std::optional<float> peakDegrees;
        // A piece that carries on a run keeps its first readings, so the rise can be followed
        // once it is joined to the run's beginning.
        std::vector<Reading> carriedReadings;
        std::optional<std::int64_t> soakStartMs;
        std::optional<std::int64_t> soakEndMs;
        std::optional<std::int64_t> heatingEndMs;
        std::optional<std::int64_t> endOfAnalysisMs;
    };
    struct DayFile {
        qint64 size = -1;
        QDateTime modified;
        bool isRecord = false;
        std::int64_t linesSkipped = 0;
        std::vector<Piece> pieces;
        // The piece the next lines go to; none between a run's end and the next run's start.
        std::optional<std::size_t> open;
        // The open piece's analysis ended: only its "run end" line may follow, and the first
        // release wrote none.
        bool analysisOver = false;
        // The bytes end in the middle of a line: what is appended joins it.
        bool cutShort = false;
    };

    static DayFile readDay(const QString& path);
    // Takes the next whole line of a day's file, which stands from begin to end in it.
    static void takeLine(DayFile& day, const RecordLine& line, std::size_t begin, std::size_t end);
    static void take(Piece& piece, const RecordLine& line);
    static void takeReading(Piece& piece, const Reading& reading);
    // Adds the lines of a later piece of the same run.
    static void join(Piece& piece, const Piece& later);
    static RecordedRun summary(const Piece& piece, std::vector<RecordedRun::Stretch> stretches);
    void gather();

    std::string folder_;
    // By file name: the names are dates, so in order.
    std::map<QString, DayFile> days_;
    std::vector<RecordedRun> runs_;
    Counts counts_;
    // Lines were written that the days read hold not: the files are read again.
    bool behind_ = false;
};

}  // namespace kyrno
