#include "RunRecord.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <charconv>
#include <cstdio>

#include "RunEnding.h"

namespace kyrno {

namespace {

// Run numbers grow within a day, so the highest stands near the end of the day's file.
constexpr qint64 kTailToScan = 64 * 1024;

// The local time with its offset from UTC, to the millisecond: 2031-03-04T09:00:00.000+01:00.
std::string isoTime(const QDateTime& time) {
    return time.toOffsetFromUtc(time.offsetFromUtc()).toString(Qt::ISODateWithMs).toStdString();
}

// The end of a day's file, where its latest runs stand; none when it cannot be read.
std::optional<QByteArray> tailOf(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    if (file.size() > kTailToScan) file.seek(file.size() - kTailToScan);
    return file.readAll();
}

// A field as a spreadsheet reads it: quoted when it holds a separator, a quote or a line break.
std::string csvField(std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

// Degrees with one decimal and a point, whatever the locale: the file is read by programs.
std::string degrees(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(value));
    return text;
}

}  // namespace

std::string RunRecord::fileFor(const QDate& day) const {
    return folder_ + "/" + day.toString(Qt::ISODate).toStdString() + ".csv";
}

int RunRecord::startRun() {
    const QDate today = wallClock_().date();
    run_ = highestRunToday() + 1;
    prune(today);
    return run_;
}

int RunRecord::highestRunToday() const {
    const std::optional<QByteArray> tail =
        tailOf(QString::fromStdString(fileFor(wallClock_().date())));
    if (!tail) return 0;
    int highest = 0;
    for (const QByteArray& line : tail->split('\n')) {
        const QList<QByteArray> fields = line.split(',');
        if (fields.size() < 2) continue;
        int run = 0;
        const QByteArray& field = fields[1];
        const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), run);
        if (error == std::errc() && end == field.data() + field.size()) {
            highest = std::max(highest, run);
        }
    }
    return highest;
}

RunRecord::Written RunRecord::write(const Line& line) {
    if (!QDir().mkpath(QString::fromStdString(folder_))) {
        throw RunRecordError("Unable to write the run record: cannot make the folder " + folder_);
    }
    return append(fileFor(wallClock_().date()), run_, line);
}

std::string RunRecord::lineText(const QDateTime& at, int run, const Line& line) {
    return isoTime(at) + "," + std::to_string(run) + "," + std::string(eventText(line.event)) +
           "," + degrees(line.setPoint1) + "," + degrees(line.setPoint2) + "," +
           (line.temperature ? degrees(*line.temperature) : std::string()) + "," +
           csvField(line.detail) + "\r\n";
}

RunRecord::Written RunRecord::append(const std::string& path, int run, const Line& line) {
    static const std::string headerLine = [] {
        std::string header(kHeader);
        header.append("\r\n");
        return header;
    }();
    const std::string text = lineText(wallClock_(), run, line);
    const std::string problem = file_.append(path, headerLine, text);
    if (!problem.empty()) {
        throw RunRecordError("Unable to write the run record to " + path + ": " + problem);
    }
    // The line read back from its own text, so that it is what a reader of the file finds.
    Written written{path,
                    file_.appendedEnd() - static_cast<std::int64_t>(text.size()),
                    file_.appendedEnd(),
                    {}};
    RecordLineReader(text).next(written.line);
    return written;
}

std::optional<RunRecord::UnfinishedRun> RunRecord::unfinishedRun() const {
    // Oldest first: the names are dates. The last run's lines end in the newest day's file; one
    // that went on past midnight started in the day before.
    const std::string_view runStart = eventText(RunEvent::RunStart);
    const QByteArray runStartField = "," + QByteArray(runStart.data(), runStart.size()) + ",";
    const QFileInfoList days =
        QDir(QString::fromStdString(folder_)).entryInfoList({"*.csv"}, QDir::Files, QDir::Name);
    QList<QByteArray> lines;
    for (qsizetype day = days.size() - 1; day >= 0 && day >= days.size() - 2; --day) {
        const std::optional<QByteArray> tail = tailOf(days[day].absoluteFilePath());
        if (!tail) break;
        lines = tail->split('\n') + lines;
        if (tail->contains(runStartField)) break;
    }
    const std::string newest =
        days.isEmpty() ? std::string() : days.back().absoluteFilePath().toStdString();
    std::optional<UnfinishedRun> last;
    RunEnding ending;
    for (const QByteArray& line : lines) {
        // time, run, event, set point 1, set point 2: none of them quoted. The detail is read
        // only where it stands alone, unquoted: the events that end a run write it so.
        const QList<QByteArray> fields = line.trimmed().split(',');
        if (fields.size() < 5) continue;
        bool numbered = false;
        const int run = fields[1].toInt(&numbered);
        if (!numbered) continue;
        const std::optional<RunEvent> event =
            eventOf(std::string_view(fields[2].constData(), fields[2].size()));
        if (!event) continue;
        if (event == RunEvent::RunStart) {
            const QDateTime started =
                QDateTime::fromString(QString::fromUtf8(fields[0]), Qt::ISODateWithMs);
            last = UnfinishedRun{run, started, newest, fields[3].toFloat(), fields[4].toFloat()};
            ending = {};
        } else if (last && last->run == run) {
            const QByteArray detail = fields.size() == 7 ? fields[6] : QByteArray();
            ending.take(*event, std::string_view(detail.constData(), detail.size()));
        }
    }
    if (ending.ended()) return std::nullopt;
    return last;
}

void RunRecord::endUnfinishedRun(const UnfinishedRun& run, std::string_view outcome) {
    append(run.file, run.run,
           {RunEvent::RunEnd, run.setPoint1, run.setPoint2, std::nullopt, outcome});
}

void RunRecord::prune(const QDate& today) const {
    const QDir folder(QString::fromStdString(folder_));
    // Oldest first: the names are dates.
    const QFileInfoList days = folder.entryInfoList({"*.csv"}, QDir::Files, QDir::Name);
    qint64 total = 0;
    for (const QFileInfo& day : days) total += day.size();
    const QString todays = QFileInfo(QString::fromStdString(fileFor(today))).fileName();
    for (const QFileInfo& day : days) {
        if (total <= maxMegabytes_ * 1024 * 1024 || day.fileName() == todays) break;
        if (QFile::remove(day.absoluteFilePath())) total -= day.size();
    }
}

}  // namespace kyrno
