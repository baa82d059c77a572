// Reads arbitrary bytes as a day of the run record: line by line, then as a day file in a folder
// the run history follows while the file grows and a second day carries on from it.
//
// A run's lines are found again by the positions the first reading kept, so what is checked most
// is that positions are whole lines, move forward only, and read back the same lines alone.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "RecordLineReader.h"
#include "RunHistory.h"
#include "RunRecord.h"

namespace {

using kyrno::RecordedRun;
using kyrno::RecordLine;
using kyrno::RecordLineReader;
using kyrno::RunHistory;
using Result = RecordLineReader::Result;

// Every input writes and reads a few files; in memory that costs no disk.
QString scratchTemplate() {
    const QString memory = "/dev/shm";
    return QDir(memory).exists() ? memory + "/kyrno-fuzz-XXXXXX"
                                 : QDir::tempPath() + "/kyrno-fuzz-XXXXXX";
}

const QDir& folder() {
    static QTemporaryDir directory(scratchTemplate());
    static const QDir dir(directory.path());
    return dir;
}

void writeFile(const QString& name, std::string_view bytes) {
    QFile file(folder().filePath(name));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
    if (file.write(bytes.data(), static_cast<qint64>(bytes.size())) !=
        static_cast<qint64>(bytes.size())) {
        std::abort();
    }
}

bool sameLine(const RecordLine& a, const RecordLine& b) {
    return a.epochMilliseconds == b.epochMilliseconds && a.offsetSeconds == b.offsetSeconds &&
           a.run == b.run && a.event == b.event && a.setPoint1 == b.setPoint1 &&
           a.setPoint2 == b.setPoint2 && a.temperature == b.temperature && a.detail == b.detail;
}

// Reads the next line, checking that it begins where the last ended, ends at its line break or
// at the end of the bytes, and reads the same on its own: a run's lines are read again from the
// stretch of bytes they were found in.
Result checkedNext(std::string_view bytes, RecordLineReader& reader, RecordLine& line) {
    const std::size_t at = reader.position();
    if (at > bytes.size()) std::abort();
    const Result result = reader.next(line);
    if (result == Result::End) {
        if (at != bytes.size() || reader.position() != at) std::abort();
        return result;
    }
    if (reader.lineBegin() != at || reader.position() <= at || reader.position() > bytes.size()) {
        std::abort();
    }
    if (result == Result::Incomplete ? reader.position() != bytes.size()
                                     : bytes[reader.position() - 1] != '\n') {
        std::abort();
    }
    if (result == Result::Line) {
        const bool offsetInRange = std::abs(line.offsetSeconds) <= (14 * 60 + 59) * 60;
        const bool numbersFinite = std::isfinite(line.setPoint1) && std::isfinite(line.setPoint2) &&
                                   (!line.temperature || std::isfinite(*line.temperature));
        if (line.run < 0 || !offsetInRange || !numbersFinite) std::abort();
    }
    RecordLineReader alone(bytes.substr(at, reader.position() - at));
    RecordLine again;
    if (alone.next(again) != result || (result == Result::Line && !sameLine(line, again)) ||
        alone.next(again) != Result::End) {
        std::abort();
    }
    return result;
}

// Read with and without the header skipped, the lines after the header are the same; the header
// itself is not a record line. The lines skipped when the bytes are a run record, else -1.
std::int64_t checkReader(std::string_view bytes) {
    RecordLineReader skipping(bytes);
    const bool header = skipping.skipHeader();
    RecordLineReader plain(bytes);
    RecordLine a;
    RecordLine b;
    if (header ? checkedNext(bytes, plain, b) != Result::Damaged ||
                     plain.position() != skipping.position()
               : skipping.position() != 0) {
        std::abort();
    }
    std::int64_t skipped = 0;
    while (true) {
        const Result result = checkedNext(bytes, skipping, a);
        if (checkedNext(bytes, plain, b) != result || plain.position() != skipping.position() ||
            (result == Result::Line && !sameLine(a, b))) {
            std::abort();
        }
        if (result == Result::End) return header ? skipped : -1;
        if (result != Result::Line) ++skipped;
    }
}

bool sameRun(const RecordedRun& a, const RecordedRun& b) {
    if (a.stretches.size() != b.stretches.size()) return false;
    for (std::size_t i = 0; i < a.stretches.size(); ++i) {
        if (a.stretches[i].file != b.stretches[i].file ||
            a.stretches[i].begin != b.stretches[i].begin ||
            a.stretches[i].end != b.stretches[i].end) {
            return false;
        }
    }
    return a.run == b.run && a.started == b.started && a.kind == b.kind &&
           a.setPoint1 == b.setPoint1 && a.setPoint2 == b.setPoint2 && a.outcome == b.outcome &&
           a.soakSeconds == b.soakSeconds && a.secondsToSetPoint1 == b.secondsToSetPoint1 &&
           a.peakDegrees == b.peakDegrees && a.coolDownSeconds == b.coolDownSeconds &&
           a.heatingRate == b.heatingRate;
}

bool finite(const std::optional<double>& value) {
    return !value || std::isfinite(*value);
}

// What a history lists holds together with the files and with a history that read them afresh.
void checkHistory(RunHistory& history, const std::vector<std::string>& files) {
    // The folder has not changed since the history last read it.
    if (history.update()) std::abort();
    RunHistory fresh;
    fresh.setFolder(history.folder());
    fresh.update();
    if (fresh.runs().size() != history.runs().size() ||
        fresh.counts().dayFiles != history.counts().dayFiles ||
        fresh.counts().filesSkipped != history.counts().filesSkipped ||
        fresh.counts().linesSkipped != history.counts().linesSkipped) {
        std::abort();
    }

    // Stretches of all runs, in the order of the runs, stand in file order and never overlap.
    std::size_t file = 0;
    std::size_t at = 0;
    for (std::size_t i = 0; i < history.runs().size(); ++i) {
        const RecordedRun& run = history.runs()[i];
        if (!sameRun(run, fresh.runs()[i]) || run.stretches.empty()) std::abort();
        for (const RecordedRun::Stretch& stretch : run.stretches) {
            const auto named = std::find(files.begin() + static_cast<std::ptrdiff_t>(file),
                                         files.end(), stretch.file);
            if (named == files.end()) std::abort();
            const auto index = static_cast<std::size_t>(named - files.begin());
            if (index != file) at = 0;
            file = index;
            if (stretch.begin < at || stretch.end <= stretch.begin) std::abort();
            at = stretch.end;
        }

        const auto lines = RunHistory::linesOf(run);
        if (!lines || lines->empty()) std::abort();
        const RecordLine& start = lines->front();
        if (start.event != kyrno::RunEvent::RunStart || start.temperature || start.run != run.run ||
            start.epochMilliseconds != run.started.toMSecsSinceEpoch() ||
            start.offsetSeconds != run.started.offsetFromUtc() || start.detail != run.kind ||
            start.setPoint1 != run.setPoint1 || start.setPoint2 != run.setPoint2) {
            std::abort();
        }
        std::optional<float> peak;
        for (const RecordLine& line : *lines) {
            if (line.run != run.run) std::abort();
            if (line.temperature)
                peak = std::max(peak.value_or(*line.temperature), *line.temperature);
        }
        if (peak != run.peakDegrees) std::abort();

        if (!finite(run.secondsToSetPoint1) || !finite(run.heatingRate) ||
            !finite(run.soakSeconds) || run.soakSeconds.value_or(0) < 0 ||
            !finite(run.coolDownSeconds) || run.coolDownSeconds.value_or(0) < 0) {
            std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::int64_t damaged = checkReader(bytes);

    const QDir& dir = folder();
    QFile::remove(dir.filePath("2031-03-06.csv"));
    const std::string first = dir.filePath("2031-03-05.csv").toStdString();
    const std::string second = dir.filePath("2031-03-06.csv").toStdString();

    // The day's file as it grows: cut at a line break near the middle, then whole.
    const std::size_t lineBreak = bytes.find('\n', bytes.size() / 2);
    const std::size_t cut = lineBreak == std::string_view::npos ? bytes.size() : lineBreak + 1;
    RunHistory history;
    history.setFolder(dir.path().toStdString());
    writeFile("2031-03-05.csv", bytes.substr(0, cut));
    if (!history.update()) std::abort();
    checkHistory(history, {first});
    writeFile("2031-03-05.csv", bytes);
    // Grown, it is read again; left as it was, it may be.
    if (!history.update() && cut != bytes.size()) std::abort();
    checkHistory(history, {first});
    const RunHistory::Counts& counts = history.counts();
    if (counts.dayFiles + counts.filesSkipped != 1 || counts.dayFiles != (damaged >= 0 ? 1 : 0) ||
        counts.linesSkipped != std::max<std::int64_t>(damaged, 0)) {
        std::abort();
    }

    // The next day's file carries on with the lines after the cut.
    writeFile("2031-03-06.csv",
              std::string(kyrno::RunRecord::kHeader) + "\r\n" + std::string(bytes.substr(cut)));
    if (!history.update()) std::abort();
    checkHistory(history, {first, second});
    return 0;
}
