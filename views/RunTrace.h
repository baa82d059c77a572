#pragma once

#include <QDateTime>
#include <QString>
#include <cstddef>
#include <optional>
#include <vector>

#include "RecordLineReader.h"
#include "RunEvent.h"

namespace kyrno {

// The run the temperature chart shows, gathered from the window's run events: a run begins
// with its start and is followed until its end of analysis or its end (or the link's close);
// then it stays, whole, until the next run starts. Times are seconds since the run started.
//
// Bounded: at most kMaxReadings readings (when full, every second one goes and from then on only
// every second reading is kept, so a run of any length stays whole at an even, coarser step), and
// at most kMaxMarks marks, soak windows and set-point steps each (the oldest marks and soak windows
// go first; past the bound the last set-point step takes the newest values).
class RunTrace {
public:
    static constexpr std::size_t kMaxReadings = 4096;
    static constexpr std::size_t kMaxMarks = 256;

    struct Reading {
        double seconds;
        float degrees;
    };
    // A phase event: where it happened on the time axis, and the temperature then (the latest
    // reading, or set point 2 before the first one).
    struct Mark {
        double seconds;
        float degrees;
        RunEvent event;
        QString detail;
    };
    struct SoakWindow {
        double start;
        // None while the soak goes on.
        std::optional<double> end;
    };
    // A stretch in which no reading came: the controller is not polled while its keypad is
    // locked for a write (about 7 s), nor heard while it is silent. No line is drawn across it.
    struct Gap {
        double start;
        double end;
    };
    // The poll asks about once a second: a reading this much later than the last one ends a gap.
    static constexpr double kGapSeconds = 2.5;
    // Readings a line joins: no gap lies between two of them. Indexes into readings().
    struct Piece {
        std::size_t begin;
        std::size_t end;
    };
    // The set points in force from this time on.
    struct SetPoints {
        double seconds;
        float setPoint1;
        float setPoint2;
    };

    // What one event changed, so a chart can draw just that.
    enum class Change {
        None,     // not part of a run, or outside one
        Started,  // a new run: what was shown goes
        Reading,  // one reading added at the end
        Marked,   // a mark, a soak window or a set-point step added or ended
        Thinned,  // the readings were thinned to make room: draw them again
    };

    // A run as its record's lines tell it, replayed as the window told it when it happened.
    static RunTrace ofRecord(const std::vector<RecordLine>& lines);

    // Arguments as TMivraForm::runEvent gives them; temperature is NaN but for readings.
    Change add(const QDateTime& at, int run, RunEvent event, float setPoint1, float setPoint2,
               float temperature, const QString& detail);

    // Whether a run has started since the program did.
    bool hasRun() const { return run_ != 0; }
    // Whether the run shown still goes on.
    bool live() const { return live_; }
    int run() const { return run_; }
    // "trap", "tune SP1" or "tune SP2".
    const QString& kind() const { return kind_; }
    const QDateTime& startedAt() const { return startedAt_; }
    // The latest time the run has reached.
    double lastSeconds() const { return lastSeconds_; }

    const std::vector<Reading>& readings() const { return readings_; }
    const std::vector<Mark>& marks() const { return marks_; }
    const std::vector<SoakWindow>& soaks() const { return soaks_; }
    // At most kMaxMarks, the oldest going first.
    const std::vector<Gap>& gaps() const { return gaps_; }
    // The stretch before the run's first reading, while set point 1 is written, when it is
    // longer than a poll's: to that reading, or to the latest time while none came yet.
    std::optional<Gap> opening() const;
    // The readings split at each gap, in order.
    std::vector<Piece> pieces() const;
    const std::vector<SetPoints>& setPoints() const { return setPoints_; }

private:
    void start(const QDateTime& at, int run, const QString& kind);
    // Records the set points when they differ from those in force; true when it did.
    bool noteSetPoints(double seconds, float setPoint1, float setPoint2);
    void mark(double seconds, RunEvent event, const QString& detail);
    // Ends a soak that is going on, if one is.
    void endSoak(double seconds);

    int run_ = 0;
    bool live_ = false;
    QString kind_;
    QDateTime startedAt_;
    double lastSeconds_ = 0;
    std::vector<Reading> readings_;
    // Readings are kept one in `stride_`; `sinceKept_` counts those since the last one kept.
    std::size_t stride_ = 1;
    std::size_t sinceKept_ = 0;
    std::vector<Mark> marks_;
    std::vector<SoakWindow> soaks_;
    // When the first and the last reading came, kept or thinned out; none before the run's
    // first.
    std::optional<double> firstReadingAt_;
    std::optional<double> lastReadingAt_;
    std::vector<Gap> gaps_;
    std::vector<SetPoints> setPoints_;
};

}  // namespace kyrno
