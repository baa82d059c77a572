/*
 * Builds the list of runs in two stages: the lines of each day file are folded into pieces, and
 * gather() then joins the pieces across days into finished runs. Lines come in by two routes,
 * update() reading changed files whole and take() applying one freshly written line, and both end
 * in takeLine(), so they build the same state. A day's size and modification time tell whether its
 * file still matches what was read. The pieces stay as they were read, so the runs can be rebuilt
 * from them without touching the files. linesOf() stands apart and goes back to the files for one
 * run's lines.
 */
#include "RunHistory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <string_view>
#include <utility>

#include "RunOutcome.h"

namespace kyrno {

namespace {

// The bytes of a file, read whole. Not mapped: a file cut short in place by another program
// while mapped would end the program with a bus error.
class FileBytes {
public:
    // A file that cannot be opened leaves the bytes empty and opened() false, which tells it from
    // an empty file.
    explicit FileBytes(const QString& path) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) return;
        opened_ = true;
        bytes_ = file.readAll();
    }
    bool opened() const { return opened_; }
    // The view points into this object's bytes, so the object must outlive any reader made from
    // it.
    std::string_view bytes() const {
        return {bytes_.constData(), static_cast<std::size_t>(bytes_.size())};
    }

private:
    bool opened_ = false;
    QByteArray bytes_;
};

// The rise to set point 1 takes a minute or two of readings, a second apart.
constexpr std::size_t kMostCarriedReadings = 1000;

double secondsBetween(std::int64_t fromMs, std::int64_t toMs) {
    return static_cast<double>(toMs - fromMs) / 1000.0;
}

}  // namespace

bool RecordedRun::completedTrapRun() const {
    // A tune is left out even when it completed, since its kind is another.
    return kind == "trap" && outcomeCause(outcome) == "completed";
}

// Setting the same folder again keeps what was read; another folder drops it, and the runs stay
// empty until the next update().
void RunHistory::setFolder(std::string folder) {
    if (folder == folder_) return;
    folder_ = std::move(folder);
    days_.clear();
    runs_.clear();
    counts_ = {};
}

bool RunHistory::update() {
    const QDir folder(QString::fromStdString(folder_));
    const QFileInfoList present = folder.entryInfoList({"*.csv"}, QDir::Files, QDir::Name);
    std::map<QString, DayFile> next;
    bool changed = false;
    std::size_t kept = 0;
    for (const QFileInfo& info : present) {
        const auto known = days_.find(info.fileName());
        if (known != days_.end() && known->second.size == info.size() &&
            known->second.modified == info.lastModified()) {
            // Moving out of days_ is fine here because the whole map is replaced after the loop;
            // the size is still needed for the count below.
            next.emplace(info.fileName(), std::move(known->second));
            ++kept;
        } else {
            next.emplace(info.fileName(), readDay(info.absoluteFilePath()));
            changed = true;
        }
    }
    // Finds files that are gone: with three days known and one deleted, two are kept, 2 differs
    // from 3, and the runs are gathered again although nothing was read.
    changed = changed || kept != days_.size();
    days_ = std::move(next);
    if (changed) gather();
    return changed;
}

RunHistory::DayFile RunHistory::readDay(const QString& path) {
    DayFile day;
    const QFileInfo info(path);
    // Taken before the bytes are read: if the file is written to in between, the older time stays
    // here and the next update() reads it again.
    day.modified = info.lastModified();
    const FileBytes file(path);
    // The size of what was really read, not what the folder listing says. A file that would not
    // open counts as 0 bytes, so one that has content is tried again at the next update().
    day.size = static_cast<qint64>(file.bytes().size());
    if (!file.opened()) return day;
    RecordLineReader reader(file.bytes());
    if (!reader.skipHeader()) return day;
    day.isRecord = true;

    RecordLine line;
    while (true) {
        const RecordLineReader::Result result = reader.next(line);
        if (result == RecordLineReader::Result::End) break;
        if (result != RecordLineReader::Result::Line) {
            ++day.linesSkipped;
            // A damaged line is stepped over and reading goes on, but an incomplete one ends the
            // day. Setting cutShort makes take() leave further lines to a fresh reading of the
            // file.
            if (result == RecordLineReader::Result::Incomplete) {
                day.cutShort = true;
                break;
            }
            continue;
        }
        takeLine(day, line, reader.lineBegin(), reader.position());
    }
    return day;
}

void RunHistory::takeLine(DayFile& day, const RecordLine& line, std::size_t begin,
                          std::size_t end) {
    const bool starts = line.event == RunEvent::RunStart;
    // Once the analysis is over, anything but "run end" shows that the run's lines have stopped,
    // so the piece is let go before the line is looked at.
    if (day.analysisOver && line.event != RunEvent::RunEnd) day.open.reset();
    // Before the day's first run start, a run begun the day before may go on; the link's own
    // lines ("open", "close") carry the last run's number and are left out.
    if (!starts && !day.open && !day.pieces.empty()) return;
    // A day whose first line is not a run start gets a piece with started left false. gather()
    // joins it to the run still open from the day before if the numbers match, and otherwise drops
    // it.
    if (starts || !day.open) {
        day.open = day.pieces.size();
        Piece& made = day.pieces.emplace_back();
        made.run = line.run;
        made.begin = begin;
    }
    Piece& piece = day.pieces[*day.open];
    // A line with another run's number does not move the end, though a later line of this run may
    // stretch the piece over it; linesOf() therefore filters by number again.
    if (line.run != piece.run) return;
    take(piece, line);
    piece.end = end;
    day.analysisOver = piece.ending.closed();
    if (piece.ending.runEnded()) day.open.reset();
}

// The line is applied only if it begins exactly where the known bytes of its day end. Otherwise
// the day is left untouched and behind_ is set, so that a later run start or end triggers a
// reading of the files.
bool RunHistory::take(const RunRecord::Written& written) {
    const std::string prefix = folder_ + "/";
    if (folder_.empty() || !written.file.starts_with(prefix)) return false;
    const QString name = QString::fromStdString(written.file.substr(prefix.size()));
    auto known = days_.find(name);
    // A file the line made begins with the header.
    const auto header = static_cast<std::int64_t>(std::string_view(RunRecord::kHeader).size() + 2);
    // A day not yet known is accepted only when this line directly follows the header, since then
    // nothing before it can have been missed.
    if (known == days_.end() && written.begin == header) {
        known = days_.emplace(name, DayFile()).first;
        known->second.size = header;
        known->second.isRecord = true;
    }
    if (known == days_.end() || !known->second.isRecord || known->second.cutShort ||
        known->second.size != written.begin || written.begin < 0) {
        behind_ = true;
    } else {
        DayFile& day = known->second;
        takeLine(day, written.line, static_cast<std::size_t>(written.begin),
                 static_cast<std::size_t>(written.end));
        // Moving size and time along with the line lets the next update() recognise the file as
        // already read.
        day.size = written.end;
        day.modified = QFileInfo(QString::fromStdString(written.file)).lastModified();
    }
    // The runs are rebuilt only at a start or an end; lines in between change the pieces but not
    // what runs() returns. The flag is cleared as it is tested, and update() gathers by itself
    // when it finds a change.
    switch (written.line.event) {
        case RunEvent::RunStart:
        case RunEvent::RunEnd:
            if (std::exchange(behind_, false)) {
                update();
            } else {
                gather();
            }
            return true;
        default:
            return false;
    }
}

void RunHistory::take(Piece& piece, const RecordLine& line) {
    const std::int64_t at = line.epochMilliseconds;
    // Any line with a temperature counts as a reading, whatever its event, and goes no further: it
    // sets no soak or end times and does not reach the ending.
    if (line.temperature) {
        const Reading reading{at, *line.temperature, line.setPoint1};
        // Only a piece without its run's start keeps readings for join(). Those beyond the limit
        // still count for the peak and for reaching set point 1, but not for the rise.
        if (!piece.started && piece.carriedReadings.size() < kMostCarriedReadings) {
            piece.carriedReadings.push_back(reading);
        }
        takeReading(piece, reading);
        return;
    }
    switch (line.event) {
        case RunEvent::RunStart:
            piece.started = true;
            piece.startMs = at;
            piece.startOffset = line.offsetSeconds;
            piece.kind = line.detail;
            piece.setPoint1 = line.setPoint1;
            piece.setPoint2 = line.setPoint2;
            break;
        case RunEvent::SoakStart:
            // The first time stands; a repeated event does not move it.
            if (!piece.soakStartMs) piece.soakStartMs = at;
            break;
        case RunEvent::SoakEnd:
            if (!piece.soakEndMs) piece.soakEndMs = at;
            // The heating ends at whichever comes first of soak end, tune end and abort, so an
            // abort after the soak does not shift the start of the cool-down.
            if (!piece.heatingEndMs) piece.heatingEndMs = at;
            break;
        case RunEvent::TuneEnd:
        case RunEvent::Abort:
            if (!piece.heatingEndMs) piece.heatingEndMs = at;
            break;
        case RunEvent::EndOfAnalysis:
            if (!piece.endOfAnalysisMs) piece.endOfAnalysisMs = at;
            break;
        default:
            break;
    }
    piece.ending.take(line.event, line.detail);
}

void RunHistory::takeReading(Piece& piece, const Reading& reading) {
    piece.peakDegrees = std::max(piece.peakDegrees.value_or(reading.degrees), reading.degrees);
    if (!piece.atSetPoint1Ms && reading.degrees >= reading.setPoint1) {
        piece.atSetPoint1Ms = reading.ms;
    }
    // The first reading fixes both levels for the whole run. From 50 degrees with set point 1 at
    // 450 the span is 400, so the rise is timed from 90 to 410.
    if (!piece.firstReading) {
        piece.firstReading = reading;
        // In double: a damaged file's readings, each a float, may differ by more than a float
        // holds.
        const double span = static_cast<double>(reading.setPoint1) - reading.degrees;
        piece.riseFrom = reading.degrees + span * 0.1;
        piece.riseTo = reading.degrees + span * 0.9;
    } else if (piece.firstReading->setPoint1 > piece.firstReading->degrees) {
        // Where a line between two readings crosses a level.
        const Reading& last = *piece.lastReading;
        // With 80 degrees at 10000 ms and 100 at 11000 ms, level 90 lies half way and gives 10500
        // ms. Without a rise between the readings the later time is used, which also avoids
        // dividing by zero.
        const auto crossing = [&](double level) {
            const double rise = static_cast<double>(reading.degrees) - last.degrees;
            const double share = rise > 0 ? (level - last.degrees) / rise : 1.0;
            return static_cast<double>(last.ms) +
                   std::clamp(share, 0.0, 1.0) * static_cast<double>(reading.ms - last.ms);
        };
        if (!piece.tenthMs && reading.degrees >= piece.riseFrom) {
            piece.tenthMs = crossing(piece.riseFrom);
        }
        if (!piece.ninetiethMs && reading.degrees >= piece.riseTo) {
            piece.ninetiethMs = crossing(piece.riseTo);
        }
    }
    // Has to come last: the crossings above need the reading before this one.
    piece.lastReading = reading;
}

void RunHistory::join(Piece& piece, const Piece& later) {
    // Replaying the readings on the run's own piece keeps its first reading and levels, and lets a
    // crossing fall between the last reading before midnight and the first after it.
    for (const Reading& reading : later.carriedReadings) takeReading(piece, reading);
    // The later piece's own peak is needed too, as it covers readings beyond those carried. The
    // times below are only filled in where the earlier piece has none, so the first event still
    // wins.
    if (later.peakDegrees) {
        piece.peakDegrees =
            std::max(piece.peakDegrees.value_or(*later.peakDegrees), *later.peakDegrees);
    }
    if (!piece.atSetPoint1Ms) piece.atSetPoint1Ms = later.atSetPoint1Ms;
    if (!piece.soakStartMs) piece.soakStartMs = later.soakStartMs;
    if (!piece.soakEndMs) piece.soakEndMs = later.soakEndMs;
    if (!piece.heatingEndMs) piece.heatingEndMs = later.heatingEndMs;
    if (!piece.endOfAnalysisMs) piece.endOfAnalysisMs = later.endOfAnalysisMs;
    piece.ending.join(later.ending);
}

// Fills in everything but the outcome, which gather() adds. A figure whose events are missing
// stays empty, as do soak, rate and cool-down when their times run backwards.
RecordedRun RunHistory::summary(const Piece& piece, std::vector<RecordedRun::Stretch> stretches) {
    RecordedRun run;
    run.run = piece.run;
    run.started =
        QDateTime::fromMSecsSinceEpoch(piece.startMs, Qt::OffsetFromUTC, piece.startOffset);
    run.kind = piece.kind;
    run.setPoint1 = piece.setPoint1;
    run.setPoint2 = piece.setPoint2;
    run.peakDegrees = piece.peakDegrees;
    if (piece.soakStartMs && piece.soakEndMs && *piece.soakEndMs >= *piece.soakStartMs) {
        run.soakSeconds = secondsBetween(*piece.soakStartMs, *piece.soakEndMs);
    }
    if (piece.atSetPoint1Ms) {
        run.secondsToSetPoint1 = secondsBetween(piece.startMs, *piece.atSetPoint1Ms);
    }
    // Strictly later, so the division is never by zero. From 90 to 410 degrees in 160000 ms gives
    // 320 * 1000 / 160000 = 2 degrees a second.
    if (piece.tenthMs && piece.ninetiethMs && *piece.ninetiethMs > *piece.tenthMs) {
        run.heatingRate =
            (piece.riseTo - piece.riseFrom) * 1000.0 / (*piece.ninetiethMs - *piece.tenthMs);
    }
    if (piece.heatingEndMs && piece.endOfAnalysisMs &&
        *piece.endOfAnalysisMs >= *piece.heatingEndMs) {
        run.coolDownSeconds = secondsBetween(*piece.heatingEndMs, *piece.endOfAnalysisMs);
    }
    run.stretches = std::move(stretches);
    return run;
}

void RunHistory::gather() {
    runs_.clear();
    counts_ = {};
    std::optional<Piece> open;
    std::vector<RecordedRun::Stretch> stretches;
    // Closes the open run and readies the state for the next one. The text given is used only when
    // the lines tell no outcome: a run aborted but never seen to cool down keeps its abort's
    // cause.
    const auto finish = [&](const char* outcomeWhenNone) {
        runs_.push_back(summary(*open, std::move(stretches)));
        runs_.back().outcome = open->ending.outcome(outcomeWhenNone);
        open.reset();
        stretches.clear();
    };
    for (const auto& [name, day] : days_) {
        if (!day.isRecord) {
            ++counts_.filesSkipped;
            continue;
        }
        ++counts_.dayFiles;
        counts_.linesSkipped += day.linesSkipped;
        const std::string path = folder_ + "/" + name.toStdString();
        for (const Piece& piece : day.pieces) {
            if (!piece.started) {
                if (!open || open->run != piece.run) continue;
                join(*open, piece);
                stretches.push_back({path, piece.begin, piece.end});
                // A closed ending has an outcome of its own, so the text passed here goes unused.
                if (open->ending.closed()) finish("");
                continue;
            }
            if (open) finish("program ended");
            // A copy, so that joining later pieces to it leaves the day's own piece unchanged for
            // the next gathering.
            open = piece;
            stretches.push_back({path, piece.begin, piece.end});
            if (open->ending.closed()) finish("");
        }
    }
    // Reached only after the last day, so only the newest run can be in progress.
    if (open) finish("in progress");
}

std::optional<std::vector<RecordLine>> RunHistory::linesOf(const RecordedRun& run) {
    std::vector<RecordLine> lines;
    for (const RecordedRun::Stretch& stretch : run.stretches) {
        const FileBytes file(QString::fromStdString(stretch.file));
        // A file that is gone or has become shorter fails here. The order of begin and end is
        // checked because their unsigned difference would wrap round to a huge length.
        if (file.bytes().size() < stretch.end || stretch.begin > stretch.end) return std::nullopt;
        // The stretch begins at a line of the run, past the header, so skipHeader() is not called.
        RecordLineReader reader(file.bytes().substr(stretch.begin, stretch.end - stretch.begin));
        RecordLine line;
        RecordLineReader::Result result;
        while ((result = reader.next(line)) != RecordLineReader::Result::End) {
            if (result == RecordLineReader::Result::Line && line.run == run.run) {
                lines.push_back(line);
            }
        }
    }
    // The files were replaced since they were read when the run no longer starts where it did.
    if (lines.empty() || lines.front().event != RunEvent::RunStart ||
        lines.front().epochMilliseconds != run.started.toMSecsSinceEpoch()) {
        return std::nullopt;
    }
    return lines;
}

}  // namespace kyrno
