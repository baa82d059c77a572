// Runs seeded random days of the front panel in virtual time and prints what they found.
//
//   kyrno_random_days --seed 1234 --trace          one day, its steps printed as they happen
//   kyrno_random_days --first-seed 1 --days 10000 --jobs 2
//
// Options: --minutes M (virtual minutes of random events a day, default 120), --disable RULE
// (repeatable), --rules (list the rules), --reports N (full reports of the first N findings of
// each rule, default 3; the next ones by seed only, up to 20 a rule and process).
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "RandomDay.h"

namespace {

using kyrno::days::DayOptions;
using kyrno::days::DayResult;

struct Sweep {
    std::uint64_t firstSeed = 1;
    std::uint64_t days = 1;
    int jobs = 1;
    int reports = 3;
    DayOptions day;
};

// What the days of one process came to; a child process sends it whole through a pipe.
struct Summary {
    std::uint64_t days = 0;
    std::uint64_t events = 0;
    std::uint64_t actions = 0;
    double virtualSeconds = 0;
    std::map<std::string, std::vector<std::uint64_t>> found;

    std::string text() const;
    void add(const std::string& text);
};

std::string Summary::text() const {
    std::string result = std::to_string(days) + " " + std::to_string(events) + " " +
                         std::to_string(actions) + " " + std::to_string(virtualSeconds) + "\n";
    for (const auto& [rule, seeds] : found) {
        result += rule;
        for (const std::uint64_t seed : seeds) result += " " + std::to_string(seed);
        result += "\n";
    }
    return result;
}

void Summary::add(const std::string& text) {
    std::istringstream lines(text);
    std::string line;
    if (!std::getline(lines, line)) return;
    std::istringstream counts(line);
    std::uint64_t moreDays = 0, moreEvents = 0, moreActions = 0;
    double moreSeconds = 0;
    counts >> moreDays >> moreEvents >> moreActions >> moreSeconds;
    days += moreDays;
    events += moreEvents;
    actions += moreActions;
    virtualSeconds += moreSeconds;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string rule;
        words >> rule;
        std::uint64_t seed = 0;
        while (words >> seed) found[rule].push_back(seed);
    }
}

// The offscreen platform says what it cannot do for a window on every show; nothing to see.
QtMessageHandler standardMessages = nullptr;

void quietOffscreenNotes(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (text.startsWith("This plugin does not support")) return;
    if (standardMessages) standardMessages(type, context, text);
}

int usage() {
    std::fprintf(stderr,
                 "usage: kyrno_random_days [--seed N | --first-seed N --days N] [--jobs J]\n"
                 "       [--minutes M] [--disable RULE]... [--trace] [--reports N] [--rules]\n");
    return 2;
}

// Findings beyond the full reports get a line each up to this many a rule; the summary counts
// them all.
constexpr std::size_t kMostLinesPerRule = 20;

// Runs the days of one process: seeds first + job, first + job + jobs, ...
Summary runShare(int argc, char** argv, const Sweep& sweep, int job) {
    QApplication application(argc, argv);
    Summary summary;
    for (std::uint64_t index = static_cast<std::uint64_t>(job); index < sweep.days;
         index += static_cast<std::uint64_t>(sweep.jobs)) {
        DayOptions options = sweep.day;
        options.seed = sweep.firstSeed + index;
        const DayResult result = kyrno::days::runDay(options);
        ++summary.days;
        summary.events += result.events;
        summary.actions += result.actions;
        summary.virtualSeconds += std::chrono::duration<double>(result.simulated).count();
        if (!result.finding) continue;
        std::vector<std::uint64_t>& seeds = summary.found[result.finding->invariant];
        if (static_cast<int>(seeds.size()) < sweep.reports) {
            std::printf("%s", kyrno::days::findingReport(options, result).c_str());
        } else if (seeds.size() < kMostLinesPerRule) {
            std::printf("seed %llu: %s: %s\n", static_cast<unsigned long long>(options.seed),
                        result.finding->invariant.c_str(), result.finding->detail.c_str());
        }
        std::fflush(stdout);
        seeds.push_back(options.seed);
    }
    return summary;
}

// Each job a process of its own, each with its own Qt application; their summaries summed.
Summary runJobs(int argc, char** argv, const Sweep& sweep) {
    std::vector<std::pair<pid_t, int>> children;
    for (int job = 0; job < sweep.jobs; ++job) {
        int ends[2];
        if (pipe(ends) != 0) throw std::runtime_error("no pipe");
        std::fflush(stdout);
        const pid_t child = fork();
        if (child == 0) {
            close(ends[0]);
            const std::string text = runShare(argc, argv, sweep, job).text();
            const bool sent =
                write(ends[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
            std::fflush(stdout);
            _exit(sent ? 0 : 1);
        }
        close(ends[1]);
        children.emplace_back(child, ends[0]);
    }
    Summary summary;
    for (const auto& [child, input] : children) {
        std::string text;
        char buffer[4096];
        for (ssize_t got; (got = read(input, buffer, sizeof buffer)) > 0;) text.append(buffer, got);
        close(input);
        int status = 0;
        waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            throw std::runtime_error("a job process failed");
        }
        summary.add(text);
    }
    return summary;
}

}  // namespace

int main(int argc, char** argv) {
    Sweep sweep;
    bool seedGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        const bool hasValue = i + 1 < argc;
        if (option == "--trace") {
            sweep.day.echo = true;
        } else if (option == "--rules") {
            for (const auto& rule : kyrno::days::DayChecks::rules()) {
                std::printf("%-18s %s\n", rule.name, rule.meaning);
            }
            return 0;
        } else if (!hasValue) {
            return usage();
        } else if (option == "--seed") {
            sweep.firstSeed = std::stoull(argv[++i]);
            sweep.days = 1;
            seedGiven = true;
        } else if (option == "--first-seed") {
            sweep.firstSeed = std::stoull(argv[++i]);
        } else if (option == "--days") {
            sweep.days = std::stoull(argv[++i]);
        } else if (option == "--jobs") {
            sweep.jobs = std::max(1, std::stoi(argv[++i]));
        } else if (option == "--minutes") {
            sweep.day.length = std::chrono::minutes(std::stoi(argv[++i]));
        } else if (option == "--disable") {
            sweep.day.disabled.insert(argv[++i]);
        } else if (option == "--reports") {
            sweep.reports = std::stoi(argv[++i]);
        } else {
            return usage();
        }
    }
    if (seedGiven) sweep.jobs = 1;
    standardMessages = qInstallMessageHandler(quietOffscreenNotes);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    const auto started = std::chrono::steady_clock::now();
    const Summary summary =
        sweep.jobs == 1 ? runShare(argc, argv, sweep, 0) : runJobs(argc, argv, sweep);
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf(
        "days %llu, events %llu (%.0f a day), actions %llu (%.0f a day), %.1f virtual "
        "hours, %.1f s, %.2f days/s\n",
        static_cast<unsigned long long>(summary.days),
        static_cast<unsigned long long>(summary.events),
        static_cast<double>(summary.events) / static_cast<double>(summary.days),
        static_cast<unsigned long long>(summary.actions),
        static_cast<double>(summary.actions) / static_cast<double>(summary.days),
        summary.virtualSeconds / 3600, wall, static_cast<double>(summary.days) / wall);
    for (auto [rule, seeds] : summary.found) {
        std::sort(seeds.begin(), seeds.end());
        std::printf("findings %s: %zu, seeds", rule.c_str(), seeds.size());
        for (std::size_t i = 0; i < seeds.size() && i < 10; ++i) {
            std::printf(" %llu", static_cast<unsigned long long>(seeds[i]));
        }
        std::printf("%s\n", seeds.size() > 10 ? " ..." : "");
    }
    if (summary.found.empty()) std::printf("findings: none\n");
    return summary.found.empty() ? 0 : 1;
}
