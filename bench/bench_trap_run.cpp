// What the front panel costs with the heater controller in use, measured on the real window, event
// loop and serial ports against kyrno-sim over pseudo-terminals, and what a whole heating run
// costs in virtual time. Prints each figure beside its target.
#include <QApplication>
#include <QLabel>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "AttendedDialogs.h"
#include "BenchFigures.h"
#include "Cal3300.h"
#include "RealPanelRig.h"
#include "SimulatedBench.h"

namespace kyrno {
namespace {

using namespace bench;

// The real window with the real boxes, against kyrno-sim without its log: what runs is the
// program's alone, as far as the rig can make it so.
using BenchRig = BasicRealPanelRig<AttendedDialogs>;

// The rig looks at the window this often while a run goes on.
constexpr Duration kLookEvery = seconds(1);

// Both instruments polled for a while with one locked write among it.
bool pollingWithALockedWrite(const QString& sim, double seconds) {
    BenchRig rig(sim, 2, KyrnoSimProcess::Log::None);
    const std::unique_ptr<TMivraForm> form = rig.start();
    if (!form) return false;
    form->OpenCOM1->trigger();
    if (!form->ready()) return false;
    const TimePoint start = rig.runtime.now();
    const auto length =
        std::chrono::duration_cast<Duration>(std::chrono::duration<double>(seconds));
    const double cpuStart = processCpuSeconds();
    rig.runtime.waitUntil(start + length / 2);
    const TimePoint writeStart = rig.runtime.now();
    const double writeCpuStart = processCpuSeconds();
    form->Cal33001->WriteSetPoint(4500);
    const double writeCpu = processCpuSeconds() - writeCpuStart;
    const double writeWall = secondsOf(rig.runtime.now() - writeStart);
    rig.runtime.waitUntil(start + length);
    const double wall = secondsOf(rig.runtime.now() - start);
    const double cpu = processCpuSeconds() - cpuStart;
    std::printf("\nboth instruments polled for %.1f s with one locked write of %.1f s in it\n",
                wall, writeWall);
    figure("CPU share of one core", 100.0 * cpu / wall, "%", "< 0.5 %",
           met(100.0 * cpu / wall, 0.5));
    figure("CPU time of the locked write", writeCpu * 1000.0, "ms", "< 20 ms",
           met(writeCpu, 0.020));
    figure("peak memory", peakMegabytes(), "MB", "< 60 MB", met(peakMegabytes(), 60.0));
    form->FormDestroy();
    return true;
}

// One whole trap run with a short soak, from Open Comms to the prompt to remove the trap; with the
// views, the temperature chart and the line monitor are open throughout, drawn as on a screen.
bool wholeTrapRun(const QString& sim, bool withViews) {
    BenchRig rig(sim, 5, KyrnoSimProcess::Log::None);
    const std::unique_ptr<TMivraForm> form = rig.startPresent();
    if (!form) return false;
    if (withViews) {
        form->TemperatureChart1->trigger();
        form->LineMonitor1->trigger();
    }
    const TimePoint start = rig.runtime.now();
    const Duration waitsAtStart = rig.runtime.timeInWaits();
    const double cpuStart = processCpuSeconds();
    form->OpenCOM1->trigger();
    rig.sim->type("trap in");
    rig.waitFor([&] { return form->sampleIn(); }, seconds(40), kLookEvery);
    rig.waitFor([&] { return form->endOfSeq(); }, seconds(90), kLookEvery);
    const double cpu = processCpuSeconds() - cpuStart;
    const double wall = secondsOf(rig.runtime.now() - start);
    const double waits = secondsOf(rig.runtime.timeInWaits() - waitsAtStart);
    if (!form->endOfSeq()) {
        std::printf("the trap run did not end\n");
        return false;
    }
    std::printf("\none whole trap run (soak 5 s) in %.1f s, %s\n", wall,
                withViews ? "the chart and the line monitor open" : "no view open");
    note("CPU time", cpu * 1000.0, "ms");
    note("time inside waits", waits, "s");
    figure("CPU time per second of waiting", 1000.0 * cpu / waits, "ms", "< 20 ms",
           met(cpu / waits, 1.0 / 50.0));
    // The views may take up to as much again.
    const double share = 100.0 * cpu / wall;
    if (withViews) {
        figure("CPU share of one core", share, "%", "<= 0.8 %", met(share, 0.8));
    } else {
        figure("CPU share of one core", share, "%", "<= 0.4 %", met(share, 0.4));
    }
    figure("peak memory", peakMegabytes(), "MB", "< 60 MB", met(peakMegabytes(), 60.0));
    form->FormDestroy();
    return true;
}

// A whole heating run of the component alone against the simulated controller in virtual time:
// set point 2, heating, the 45 s soak, cooling.
void heatingRunInVirtualTime() {
    testing::SimulatedBench bench;
    SimRuntime& runtime = bench.runtime;
    TCal3300 component(
        runtime, [&] { return bench.makeSimulatedPort(); }, bench.hub);
    bool ready = false;
    bool ended = false;
    component.setOnReady([&](TCal3300&) { ready = true; });
    component.setOnEndAnalysis([&](TCal3300&) { ended = true; });
    component.setComNumber(2);
    const auto wallStart = std::chrono::steady_clock::now();
    component.OpenComPort();
    component.Initialse();
    while (!ready && runtime.elapsed() < std::chrono::hours(1)) runtime.waitFor(seconds(1));
    component.StartSequence();
    while (!ended && runtime.elapsed() < std::chrono::hours(2)) runtime.waitFor(seconds(1));
    const double wall = secondsOf(std::chrono::steady_clock::now() - wallStart);
    std::printf(
        "\na whole heating run of the component in virtual time: %.0f s of virtual time%s\n",
        secondsOf(runtime.elapsed()), ended ? "" : " (did not end)");
    figure("wall time", wall * 1000.0, "ms", "< 200 ms", ended && met(wall, 0.2));
}

}  // namespace
}  // namespace kyrno

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    QString sim;
    double pollSeconds = 60.0;
    bool trapRun = false;
    std::string views = "both";
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--trap-run") == 0) trapRun = true;
        if (i + 1 == argc) break;
        if (std::strcmp(argv[i], "--sim") == 0) sim = argv[i + 1];
        if (std::strcmp(argv[i], "--poll-seconds") == 0) pollSeconds = std::atof(argv[i + 1]);
        if (std::strcmp(argv[i], "--views") == 0) views = argv[i + 1];
    }
    const bool withoutViews = views == "none" || views == "both";
    const bool withViews = views == "open" || views == "both";
    if (sim.isEmpty() || pollSeconds < 10 || (!withoutViews && !withViews)) {
        std::fprintf(
            stderr,
            "usage: bench_trap_run --sim KYRNO_SIM [--poll-seconds N (>= 10)] [--trap-run]\n"
            "  --trap-run  also two whole trap runs with a short soak (about 85 s each),\n"
            "              one with no view open, one with the chart and line monitor\n"
            "  --views none|open|both  which of those two trap runs (both)\n");
        return 2;
    }
    std::printf("%-46s %14s %12s\n", "figure", "measured", "target");
    kyrno::heatingRunInVirtualTime();
    bool ok = kyrno::pollingWithALockedWrite(sim, pollSeconds);
    if (ok && trapRun && withoutViews) ok = kyrno::wholeTrapRun(sim, false);
    if (ok && trapRun && withViews) ok = kyrno::wholeTrapRun(sim, true);
    return ok ? 0 : 1;
}
