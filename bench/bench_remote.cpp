// What the read-only remote access costs the front panel, on the real window, event loop and
// serial ports against kyrno-sim: the CPU share of a whole trap run with a page open (its files
// once, then the status each second, as the page asks) and a real Prometheus scraping every
// 5 s, beside the same run with nobody at it; and how fast /metrics is answered on loopback, and
// how late at the 99th percentile, while a trap run (or the standby poll) goes on.
#include <time.h>

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "BenchFigures.h"
#include "Cal3300.h"
#include "LoopbackHttp.h"
#include "Percentile.h"
#include "RealPanelRig.h"

namespace kyrno {
namespace {

using namespace bench;
using testing::freeLoopbackPort;
using testing::httpRequest;
using testing::LoopbackConnection;
using testing::percentile;

// The calling thread's own CPU time: a client's, to be taken off the process's.
double threadCpuSeconds() {
    timespec time{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) / 1e9;
}

// A client on a thread of its own until stopped; its own CPU time is kept apart.
class Client {
public:
    template <typename Body>
    explicit Client(Body body)
        : thread_([this, body] {
              const double start = threadCpuSeconds();
              body(stop_);
              cpu_ = threadCpuSeconds() - start;
          }) {}
    double stop() {
        stop_ = true;
        thread_.join();
        return cpu_;
    }

private:
    std::atomic<bool> stop_ = false;
    double cpu_ = 0;
    std::thread thread_;
};

// The page in a browser: its files once, then the status each second.
void pagePoller(const std::atomic<bool>& stop, quint16 port, const std::string& token) {
    LoopbackConnection connection(port);
    for (const char* file : {"/", "/page.css", "/page.js"}) connection.exchange(httpRequest(file));
    while (!stop) {
        connection.exchange(httpRequest("/api/status", token));
        for (int i = 0; i < 20 && !stop; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// /metrics as fast as it is answered, each answer's time kept.
void hammer(const std::atomic<bool>& stop, quint16 port, const std::string& token,
            std::vector<double>& latencies) {
    LoopbackConnection connection(port);
    const std::string metrics = httpRequest("/metrics", token);
    while (!stop) {
        const auto sent = std::chrono::steady_clock::now();
        if (!connection.exchange(metrics)) return;
        latencies.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count());
    }
}

// A real Prometheus scraping the program every 5 s with the token.
std::unique_ptr<QProcess> startPrometheus(const QTemporaryDir& folder, quint16 port,
                                          const std::string& token) {
    const QString program = QStandardPaths::findExecutable("prometheus");
    if (program.isEmpty()) return nullptr;
    QFile tokenFile(folder.filePath("token"));
    tokenFile.open(QIODevice::WriteOnly);
    tokenFile.write(QByteArray::fromStdString(token));
    tokenFile.close();
    QFile config(folder.filePath("prometheus.yml"));
    config.open(QIODevice::WriteOnly);
    config.write(QStringLiteral("global:\n  scrape_interval: 5s\nscrape_configs:\n"
                                "  - job_name: kyrno\n    authorization:\n"
                                "      credentials_file: %1\n    static_configs:\n"
                                "      - targets: ['127.0.0.1:%2']\n")
                     .arg(folder.filePath("token"))
                     .arg(port)
                     .toUtf8());
    config.close();
    auto process = std::make_unique<QProcess>();
    // Its log would bury the figures.
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    process->start(program,
                   {"--config.file=" + folder.filePath("prometheus.yml"),
                    "--storage.tsdb.path=" + folder.filePath("data"),
                    QStringLiteral("--web.listen-address=127.0.0.1:%1").arg(freeLoopbackPort())});
    return process->waitForStarted() ? std::move(process) : nullptr;
}

enum class Load { None, PageAndPrometheus, Hammer };

struct Measured {
    double wall = 0;
    double cpu = 0;
    std::vector<double> latencies;
};

// A whole trap run with a 5 s soak, or the standby poll for the given seconds, under a load.
std::optional<Measured> measure(const QString& sim, Load load, double standbySeconds) {
    RealPanelRig rig(sim, 5);
    const quint16 port = freeLoopbackPort();
    rig.settings_.write("Remote", "Enabled", "1");
    rig.settings_.write("Remote", "Port", std::to_string(port));
    const std::unique_ptr<TMivraForm> form = rig.startPresent();
    if (!form) return std::nullopt;
    const std::string token = rig.settings_.read("Remote", "Token").value_or("");
    // The standby poll begins once the controller is set up; a trap run is measured whole.
    if (standbySeconds > 0) form->OpenCOM1->trigger();
    QTemporaryDir folder;
    std::unique_ptr<QProcess> prometheus;
    std::unique_ptr<Client> client;
    Measured measured;
    if (load == Load::PageAndPrometheus) {
        prometheus = startPrometheus(folder, port, token);
        if (!prometheus) std::printf("(prometheus is not installed: the page alone)\n");
        client = std::make_unique<Client>(
            [port, token](const std::atomic<bool>& stop) { pagePoller(stop, port, token); });
    } else if (load == Load::Hammer) {
        client = std::make_unique<Client>([&measured, port, token](const std::atomic<bool>& stop) {
            hammer(stop, port, token, measured.latencies);
        });
    }
    const TimePoint start = rig.runtime.now();
    const double cpuStart = processCpuSeconds();
    if (standbySeconds > 0) {
        rig.runtime.waitFor(
            std::chrono::duration_cast<Duration>(std::chrono::duration<double>(standbySeconds)));
    } else {
        form->OpenCOM1->trigger();
        rig.sim->type("trap in");
        rig.waitFor([&] { return form->sampleIn(); }, seconds(40));
        rig.waitFor([&] { return form->endOfSeq(); }, seconds(90));
        if (!form->endOfSeq()) return std::nullopt;
    }
    const double clientCpu = client ? client->stop() : 0;
    measured.cpu = processCpuSeconds() - cpuStart - clientCpu;
    measured.wall = secondsOf(rig.runtime.now() - start);
    if (prometheus) {
        prometheus->terminate();
        prometheus->waitForFinished(5000);
    }
    form->FormDestroy();
    return measured;
}

bool hammered(const QString& sim, double standbySeconds) {
    const std::optional<Measured> run = measure(sim, Load::Hammer, standbySeconds);
    if (!run) return false;
    std::printf("\n/metrics asked as fast as answered on loopback, one keep-alive connection, %s\n",
                standbySeconds > 0 ? "the standby poll going on" : "a whole trap run going on");
    note("answers per second", static_cast<double>(run->latencies.size()) / run->wall, "/s");
    note("median answer time", percentile(run->latencies, 0.5) * 1000, "ms");
    figure("99th percentile answer time", percentile(run->latencies, 0.99) * 1000, "ms", "< 50 ms",
           percentile(run->latencies, 0.99) < 0.05);
    return true;
}

bool cpuShares(const QString& sim) {
    const std::optional<Measured> quiet = measure(sim, Load::None, 0);
    const std::optional<Measured> watched = measure(sim, Load::PageAndPrometheus, 0);
    if (!quiet || !watched) return false;
    const double quietShare = 100 * quiet->cpu / quiet->wall;
    const double watchedShare = 100 * watched->cpu / watched->wall;
    std::printf(
        "\na whole trap run (soak 5 s) with nobody at the remote access, and with the page\n"
        "open (the status each second) and Prometheus scraping every 5 s\n");
    note("trap run alone: CPU share of one core", quietShare, "%");
    note("trap run watched: CPU share of one core", watchedShare, "%");
    figure("more for the page and Prometheus", watchedShare - quietShare, "pp", "<= 0.1 pp",
           watchedShare - quietShare <= 0.1);
    return true;
}

}  // namespace
}  // namespace kyrno

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    QString sim;
    double standbySeconds = 0;
    bool trapRun = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--trap-run") == 0) trapRun = true;
        if (i + 1 == argc) break;
        if (std::strcmp(argv[i], "--sim") == 0) sim = argv[i + 1];
        if (std::strcmp(argv[i], "--standby-seconds") == 0) standbySeconds = std::atof(argv[i + 1]);
    }
    if (sim.isEmpty() || (!trapRun && standbySeconds <= 0)) {
        std::fprintf(stderr,
                     "usage: bench_remote --sim KYRNO_SIM [--standby-seconds N] [--trap-run]\n"
                     "  --standby-seconds N  /metrics hammered for N s of the standby poll\n"
                     "  --trap-run           three whole trap runs (about 85 s each): alone, with\n"
                     "                       the page and Prometheus, with /metrics hammered\n");
        return 2;
    }
    std::printf("%-52s %15s %12s\n", "figure", "measured", "target");
    bool ok = true;
    if (standbySeconds > 0) ok = kyrno::hammered(sim, standbySeconds);
    if (ok && trapRun) ok = kyrno::cpuShares(sim) && kyrno::hammered(sim, 0);
    return ok ? 0 : 1;
}
