/*
 * Builds up one run from its events, as they happen or replayed from a record. A start event
 * clears everything; later events count only while the run is live, and an end or a close stops it
 * but leaves its data to be read. Each event first moves the run's latest time forward, then notes
 * changed set points, and then adds either a reading or a mark. The returned change tells a chart
 * how much to redraw, so the caller should pass on each one.
 */
#include "RunTrace.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kyrno {

RunTrace::Change RunTrace::add(const QDateTime& at, int run, RunEvent event, float setPoint1,
                               float setPoint2, float temperature, const QString& detail) {
    if (event == RunEvent::RunStart) {
        // The order matters: start() empties the set points, and mark() reads the last of them
        // while there are no readings.
        start(at, run, detail);
        noteSetPoints(0, setPoint1, setPoint2);
        mark(0, event, detail);
        return Change::Started;
    }
    if (!live_) return Change::None;
    // The wall clock may be set back during a run; the chart's time never goes back.
    lastSeconds_ = std::max(lastSeconds_, startedAt_.msecsTo(at) / 1000.0);
    const bool newSetPoints = noteSetPoints(lastSeconds_, setPoint1, setPoint2);
    if (event == RunEvent::Temperature) {
        if (std::isnan(temperature)) return newSetPoints ? Change::Marked : Change::None;
        // The first reading ends the opening stretch, when there is one.
        const bool gapEnded = lastReadingAt_ ? lastSeconds_ - *lastReadingAt_ > kGapSeconds
                                             : lastSeconds_ > kGapSeconds;
        // With the last reading at 10.0 s, one at 13.1 s ends a gap, being 3.1 s later; one at
        // 12.0 s does not.
        if (gapEnded && lastReadingAt_) {
            if (gaps_.size() == kMaxMarks) gaps_.erase(gaps_.begin());
            gaps_.push_back({*lastReadingAt_, lastSeconds_});
        }
        if (!firstReadingAt_) firstReadingAt_ = lastSeconds_;
        // Set before thinning may drop the reading, so readings left out on purpose do not look
        // like a gap to the next one.
        lastReadingAt_ = lastSeconds_;
        // With a stride of 4, three readings are dropped and the fourth is kept. A dropped one
        // still reports new set points or an ended gap.
        if (++sinceKept_ < stride_) {
            return newSetPoints || gapEnded ? Change::Marked : Change::None;
        }
        sinceKept_ = 0;
        Change change = newSetPoints || gapEnded ? Change::Marked : Change::Reading;
        // Keeps the even indexes: 4096 readings become 2048, and the new one makes 2049. Thinned
        // replaces Marked here, since the whole line has changed.
        if (readings_.size() == kMaxReadings) {
            std::size_t kept = 0;
            for (std::size_t index = 0; index < readings_.size(); index += 2) {
                readings_[kept++] = readings_[index];
            }
            readings_.resize(kept);
            stride_ *= 2;
            change = Change::Thinned;
        }
        readings_.push_back({lastSeconds_, temperature});
        return change;
    }
    switch (event) {
        case RunEvent::SoakStart:
            if (soaks_.size() == kMaxMarks) soaks_.erase(soaks_.begin());
            soaks_.push_back({lastSeconds_, std::nullopt});
            break;
        case RunEvent::SoakEnd:
            endSoak(lastSeconds_);
            break;
        case RunEvent::EndOfAnalysis:
        case RunEvent::RunEnd:
        case RunEvent::Close:
            endSoak(lastSeconds_);
            live_ = false;
            break;
        default:
            break;
    }
    mark(lastSeconds_, event, detail);
    return Change::Marked;
}

void RunTrace::start(const QDateTime& at, int run, const QString& kind) {
    run_ = run;
    live_ = true;
    kind_ = kind;
    startedAt_ = at;
    lastSeconds_ = 0;
    readings_.clear();
    stride_ = 1;
    sinceKept_ = 0;
    marks_.clear();
    soaks_.clear();
    firstReadingAt_.reset();
    lastReadingAt_.reset();
    gaps_.clear();
    setPoints_.clear();
}

bool RunTrace::noteSetPoints(double seconds, float setPoint1, float setPoint2) {
    if (!setPoints_.empty() && setPoints_.back().setPoint1 == setPoint1 &&
        setPoints_.back().setPoint2 == setPoint2) {
        return false;
    }
    // The overwritten step keeps its start time, so from here on just its values follow the run.
    if (setPoints_.size() == kMaxMarks) {
        setPoints_.back().setPoint1 = setPoint1;
        setPoints_.back().setPoint2 = setPoint2;
    } else {
        setPoints_.push_back({seconds, setPoint1, setPoint2});
    }
    return true;
}

void RunTrace::mark(double seconds, RunEvent event, const QString& detail) {
    const float degrees =
        readings_.empty() ? setPoints_.back().setPoint2 : readings_.back().degrees;
    if (marks_.size() == kMaxMarks) marks_.erase(marks_.begin());
    marks_.push_back({seconds, degrees, event, detail});
}

// Only the newest window can be open; an end without a start, or a second end, changes nothing.
void RunTrace::endSoak(double seconds) {
    if (!soaks_.empty() && !soaks_.back().end) soaks_.back().end = seconds;
}

// A first reading at 7.2 s gives 0 to 7.2; one at 2.0 s gives none. Before it comes, the stretch
// grows with the run.
std::optional<RunTrace::Gap> RunTrace::opening() const {
    const double end = firstReadingAt_.value_or(lastSeconds_);
    if (!hasRun() || end <= kGapSeconds) return std::nullopt;
    return Gap{0, end};
}

// Walks readings and gaps together, both in order of time. Readings at 0, 1, 2, 9 and 10 s with a
// gap from 2 to 9 give the index ranges 0 to 3 and 3 to 5, each end exclusive.
std::vector<RunTrace::Piece> RunTrace::pieces() const {
    std::vector<Piece> pieces;
    auto gap = gaps_.begin();
    for (std::size_t index = 0; index < readings_.size(); ++index) {
        const double at = readings_[index].seconds;
        // Gaps that ended by this reading: one of them lies since the last reading kept, unless
        // the oldest gaps went past their bound.
        bool broken = false;
        for (; gap != gaps_.end() && gap->end <= at; ++gap) {
            broken = broken || (index > 0 && gap->start >= readings_[index - 1].seconds);
        }
        if (pieces.empty() || broken) pieces.push_back({index, index});
        pieces.back().end = index + 1;
    }
    return pieces;
}

// Lines ahead of a run's start are ignored by add(), and a second start would replace the first
// run.
RunTrace RunTrace::ofRecord(const std::vector<RecordLine>& lines) {
    RunTrace trace;
    for (const RecordLine& line : lines) {
        trace.add(QDateTime::fromMSecsSinceEpoch(line.epochMilliseconds, Qt::OffsetFromUTC,
                                                 line.offsetSeconds),
                  line.run, line.event, line.setPoint1, line.setPoint2,
                  line.temperature.value_or(std::numeric_limits<float>::quiet_NaN()),
                  QString::fromStdString(line.detail));
    }
    return trace;
}

}  // namespace kyrno
