// What the run history costs on a year of a busy lab's records: the first reading of the whole
// folder and its list in the history window, following one more run, the lines of one run and
// its drawing on the temperature chart once selected, and the memory all that takes.
//
// The year is written by the run record's own writer on a clock the benchmark moves: 40 trap runs
// a day, a reading every 990 ms while heating at about 10 degrees a second to 450, through the
// 45 s soak and while cooling at about 5 degrees a second to 40; a few runs are aborted.

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineSeries>
#include <QTableView>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <random>
#include <string>

#include "BenchFigures.h"
#include "QtDialogs.h"
#include "QtRuntime.h"
#include "RunHistory.h"
#include "RunHistoryModel.h"
#include "RunHistoryWindow.h"
#include "RunRecord.h"
#include "TemperatureChartWindow.h"

using namespace kyrno;
using bench::secondsOf;
using Clock = std::chrono::steady_clock;

namespace {

constexpr float kSetPoint1 = 450;
constexpr float kSetPoint2 = 40;

// A figure of /proc/self/status in megabytes ("VmRSS", "VmHWM"); -1 where there is none.
double statusMegabytes(const std::string& key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(key + ":", 0) == 0) return std::atof(line.c_str() + key.size() + 1) / 1024;
    }
    return -1;
}

// Lets the high-water mark start again from what is resident now, so that it tells the peak of
// what comes next alone; false where the system does not allow it.
bool resetPeakMemory() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return clear.good();
}

// Writes the lab's days, one run after another on a clock it moves.
class Lab {
public:
    explicit Lab(const std::string& folder) {
        record_.setFolder(folder);
        // A year at this pace is several times the record's usual bound, which would prune it.
        record_.setMaxMegabytes(std::int64_t{1} << 20);
    }

    void day(int runs) {
        now_ = QDateTime(now_.date().addDays(1), QTime(7, 0), Qt::OffsetFromUTC, 3600);
        for (int i = 0; i < runs; ++i) {
            trapRun();
            after(std::uniform_real_distribution(420.0, 900.0)(random_));
        }
    }

    // A run as the window records it; about one in twenty is aborted while heating.
    void trapRun() {
        record_.startRun();
        line(RunEvent::RunStart, {}, "trap");
        const double rate = std::uniform_real_distribution(9.0, 11.0)(random_);
        const bool aborted = std::uniform_int_distribution(0, 19)(random_) == 0;
        std::normal_distribution<double> noise(0, 0.3);
        double degrees = 40;
        while (degrees < kSetPoint1) {
            after(0.99);
            line(RunEvent::Temperature, degrees + noise(random_));
            if (aborted && degrees > 250) {
                line(RunEvent::RunEnd, {}, "aborted by the operator");
                return;
            }
            degrees += rate * 0.99;
        }
        line(RunEvent::SoakStart);
        for (double soak = 0; soak < 45; soak += 0.99) {
            after(0.99);
            line(RunEvent::Temperature, kSetPoint1 + noise(random_));
        }
        line(RunEvent::SoakEnd);
        while (degrees > kSetPoint2) {
            after(0.99);
            degrees = std::max<double>(kSetPoint2, degrees - 5 * 0.99);
            line(RunEvent::Temperature, degrees + noise(random_));
        }
        line(RunEvent::TemperatureDown);
        line(RunEvent::EndOfAnalysis);
        line(RunEvent::RunEnd, {}, "completed");
    }

    std::int64_t lines() const { return lines_; }

private:
    void after(double seconds) { now_ = now_.addMSecs(static_cast<qint64>(seconds * 1000)); }
    void line(RunEvent event, std::optional<double> degrees = {}, const char* detail = "") {
        std::optional<float> temperature;
        if (degrees) temperature = static_cast<float>(*degrees);
        record_.write({event, kSetPoint1, kSetPoint2, temperature, detail});
        ++lines_;
    }

    QDateTime now_{QDate(2030, 12, 31), QTime(7, 0), Qt::OffsetFromUTC, 3600};
    std::mt19937 random_{2031};
    // No wait on the disk: what is measured is the reading.
    RunRecord record_{[this] { return now_; }, [](int) { return 0; }};
    std::int64_t lines_ = 0;
};

struct Folder {
    int files = 0;
    double megabytes = 0;
};

Folder folderSize(const QString& path) {
    Folder folder;
    for (const QFileInfo& file : QDir(path).entryInfoList({"*.csv"}, QDir::Files)) {
        ++folder.files;
        folder.megabytes += static_cast<double>(file.size()) / (1024 * 1024);
    }
    return folder;
}

bool check(const char* figure, bool met) {
    if (!met) std::printf("MISSED: %s\n", figure);
    return met;
}

// Shown, laid out and painted, as an operator would see it.
void paint(QWidget& window) {
    QCoreApplication::sendPostedEvents();
    window.grab();
}

}  // namespace

int main(int argc, char** argv) {
    // The windows draw offscreen unless a display is asked for.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    int days = 365;
    int runsPerDay = 40;
    std::string folderArgument;
    bool generate = true;
    bool read = true;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (option == "--days" && value) {
            days = std::atoi(value);
            ++i;
        } else if (option == "--runs-per-day" && value) {
            runsPerDay = std::atoi(value);
            ++i;
        } else if (option == "--folder" && value) {
            folderArgument = value;
            ++i;
        } else if (option == "--generate-only") {
            read = false;
        } else if (option == "--read-only") {
            generate = false;
        } else {
            std::fprintf(stderr,
                         "usage: bench_run_history [--days N] [--runs-per-day N] [--folder DIR]\n"
                         "                         [--generate-only | --read-only]\n");
            return 2;
        }
    }
    if (days < 1 || runsPerDay < 1) {
        std::fprintf(stderr, "bench_run_history: --days and --runs-per-day are at least 1\n");
        return 2;
    }
    if (!generate && !read) {
        std::fprintf(stderr, "bench_run_history: --generate-only or --read-only, not both\n");
        return 2;
    }
    if (folderArgument.empty() && (!generate || !read)) {
        std::fprintf(stderr, "bench_run_history: --generate-only and --read-only need --folder\n");
        return 2;
    }

    // Named, the folder is the caller's and stays; else a temporary one, removed at the end.
    std::optional<QTemporaryDir> temporary;
    QString folder = QString::fromStdString(folderArgument);
    if (folder.isEmpty()) {
        temporary.emplace(QDir::tempPath() + "/kyrno-history-XXXXXX");
        folder = temporary->path();
    }
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "bench_run_history: cannot make %s\n", folder.toUtf8().constData());
        return 1;
    }

    std::optional<Lab> lab;
    if (generate) {
        lab.emplace(folder.toStdString());
        const Clock::time_point start = Clock::now();
        for (int day = 0; day < days; ++day) lab->day(runsPerDay);
        const Folder written = folderSize(folder);
        std::printf(
            "wrote %d days of %d trap runs, %lld lines, in %.1f s: %d files, %.1f MB in %s\n", days,
            runsPerDay, static_cast<long long>(lab->lines()), secondsOf(Clock::now() - start),
            written.files, written.megabytes, folder.toUtf8().constData());
        if (!read) return 0;
    }

    // The generation's own peak is not the reading's: the high-water mark starts again here.
    const double residentBefore = statusMegabytes("VmRSS");
    const bool peakReset = resetPeakMemory();

    QtRuntime runtime;
    QtDialogs dialogs;
    const HeaterHealthRule rule;
    RunHistory history;
    history.setFolder(folder.toStdString());
    Clock::time_point start = Clock::now();
    history.update();
    const double coldSeconds = secondsOf(Clock::now() - start);
    // The history window made on it, listed newest first and painted.
    start = Clock::now();
    RunHistoryWindow window(history, rule, runtime, dialogs,
                            [] { return QDateTime::currentDateTime(); });
    window.show();
    paint(window);
    const double listSeconds = secondsOf(Clock::now() - start);
    const std::size_t listed = history.runs().size();
    const auto completed =
        std::count_if(history.runs().begin(), history.runs().end(),
                      [](const RecordedRun& run) { return run.completedTrapRun(); });
    const RunHistory::Counts counts = history.counts();
    const double peakAfterCold = statusMegabytes("VmHWM");
    if (history.runs().empty()) {
        std::fprintf(stderr, "bench_run_history: no runs in %s\n", folder.toUtf8().constData());
        return 1;
    }

    // The middle run of the year, read again from its file.
    const RecordedRun middle = history.runs().at(history.runs().size() / 2);
    start = Clock::now();
    const auto lines = RunHistory::linesOf(middle);
    const double linesSeconds = secondsOf(Clock::now() - start);

    // The same run selected in the list: read again and drawn on the chart beside the current
    // (empty) run.
    const RunTrace current;
    TemperatureChartWindow chart(current, runtime, dialogs);
    chart.show();
    paint(chart);
    QObject::connect(&window, &RunHistoryWindow::compareRequested,
                     [&chart](const std::vector<TemperatureChartWindow::ComparedRun>& runs) {
                         chart.compare(runs);
                     });
    // Newest first: the middle run of the year is the middle row.
    const int row = static_cast<int>(history.runs().size() - 1 - history.runs().size() / 2);
    start = Clock::now();
    window.table->selectRow(row);
    paint(chart);
    const double drawSeconds = secondsOf(Clock::now() - start);
    const bool drawn = chart.comparedSeries().size() == 1 &&
                       chart.comparedSeries().front()->count() > 0 &&
                       window.selectedRuns().size() == 1 &&
                       window.selectedRuns().front().started == middle.started;

    // A run more on the last day, as the history follows the lab's next run.
    std::optional<double> followSeconds;
    if (lab) {
        lab->trapRun();
        start = Clock::now();
        history.update();
        window.historyChanged();
        paint(window);
        followSeconds = secondsOf(Clock::now() - start);
    }
    const double peak = statusMegabytes("VmHWM");
    const double residentAfter = statusMegabytes("VmRSS");

    const Folder onDisk = folderSize(folder);
    std::printf("run history of %d day files, %.1f MB\n", onDisk.files, onDisk.megabytes);
    std::printf(
        "  open and list: %.3f s (reading %.3f s, the window's list %.3f s), %zu runs listed "
        "(%lld completed trap runs), %lld lines skipped, %d files skipped (target under 1 s)\n",
        coldSeconds + listSeconds, coldSeconds, listSeconds, listed,
        static_cast<long long>(completed), static_cast<long long>(counts.linesSkipped),
        counts.filesSkipped);
    if (followSeconds) {
        std::printf("  following one more run on the last day: %.1f ms, %zu runs listed\n",
                    *followSeconds * 1000, history.runs().size());
    }
    std::printf(
        "  lines of run %d of %s (the middle one): %.2f ms, %zu lines (target under "
        "100 ms)\n",
        middle.run, middle.started.toString(Qt::ISODate).toUtf8().constData(), linesSeconds * 1000,
        lines ? lines->size() : std::size_t{0});
    std::printf(
        "  the middle run selected and drawn on the chart: %.1f ms, %d points (target under "
        "100 ms)\n",
        drawSeconds * 1000, drawn ? static_cast<int>(chart.comparedSeries().front()->count()) : 0);
    std::printf(
        "  memory: resident %.1f MB before reading, %.1f MB after; peak %.1f MB after the first "
        "reading, %.1f MB in all (target under 100 MB)%s\n",
        residentBefore, residentAfter, peakAfterCold, peak,
        peakReset ? "" : "; the peak includes the generation, which this system cannot reset");

    bool met = check("open and list under 1 s", coldSeconds + listSeconds < 1);
    met = check("the lines of a run under 100 ms", lines && linesSeconds < 0.1) && met;
    met = check("a selected run drawn under 100 ms", drawn && drawSeconds < 0.1) && met;
    met = check("peak memory under 100 MB", peak < 100) && met;
    return met ? 0 : 1;
}
