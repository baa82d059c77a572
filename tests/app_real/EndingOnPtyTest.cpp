// The real program against kyrno-sim, as a process of its own: ended by SIGTERM (a shutdown, a
// logout) while the trap heats, it leaves the heater at set point 2 before it exits; with the
// controller's adapter pulled mid-tune, the tune ends there and the window closes.
#include <gtest/gtest.h>
#include <signal.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "IniFile.h"
#include "KyrnoSimProcess.h"
#include "QtRuntime.h"

namespace kyrno {
namespace {

// kyrno-sim and the panel with its test operator, in a folder of their own.
class PanelAgainstSim {
public:
    // Settings go in before the panel starts, as it is given their path on its command line. If
    // the simulator does not come up, the constructor returns with the panel never started;
    // finished() would take that for an ended process, so a test must first wait for the panel's
    // output.
    explicit PanelAgainstSim(const QStringList& operatorOptions = {})
        : configPath_(folder_.filePath("config.ini").toStdString()),
          sim_(KYRNO_SIM, folder_.filePath("detector"), folder_.filePath("controller")) {
        IniFile settings(configPath_);
        settings.write("Ports", "COM1", folder_.filePath("detector").toStdString());
        settings.write("Ports", "COM2", folder_.filePath("controller").toStdString());
        settings.write("Kyrno", "ComPort", "1");
        settings.write("Kyrno", "UseCal3300", "1");
        settings.write("CAL3300", "ComPort", "2");
        settings.write("CAL3300", "Time", "30");
        if (!sim_.started(runtime_)) return;
        // At 10 degrees a second, the 410 degrees from set point 2 (40.0) to set point 1 (450.0)
        // take about 41 s.
        sim_.type("controller heat 10");  // tens of seconds of heating
        panel_.start(KYRNO_PANEL_WITH_OPERATOR,
                     QStringList{QString::fromStdString(configPath_)} + operatorOptions);
    }

    // Each 20 ms step runs the event loop and then adds the panel's new output to said_, which is
    // never emptied, so a text printed during an earlier wait still counts. The condition is tried
    // once more at the end, so what the last step brought in is not missed.
    bool waitUntil(const std::function<bool()>& done, Duration limit) {
        const TimePoint end = runtime_.now() + limit;
        while (!done() && runtime_.now() < end) {
            runtime_.waitFor(milliseconds(20));
            said_ += panel_.readAllStandardOutput();
        }
        return done();
    }
    // Waits for the panel's process to end, then a little more, so that what the simulator
    // logged meanwhile has been read.
    bool finished(Duration limit) {
        const bool ended = waitUntil([&] { return panel_.state() == QProcess::NotRunning; }, limit);
        runtime_.waitFor(milliseconds(300));
        return ended;
    }
    bool said(const char* text) const { return said_.contains(text); }
    std::string saidText() const { return said_.toStdString(); }
    void type(const QByteArray& line) { panel_.write(line + "\n"); }
    KyrnoSimProcess& sim() { return sim_; }
    QProcess& panel() { return panel_; }
    // The set points written to the controller, in order.
    std::vector<std::string> setPointWrites() {
        // A request "write 127 = 4500" gives "4500", 450.0 degrees in tenths: the prefix is 12
        // characters long, and rfind from position 0 matches it at the start only.
        std::vector<std::string> writes;
        for (const std::string& request : sim_.received("controller")) {
            if (request.rfind("write 127 = ", 0) == 0) writes.push_back(request.substr(12));
        }
        return writes;
    }
    // The run record's events other than readings, as "event,detail".
    std::vector<std::string> recordedEvents() const {
        const QDir records(folder_.filePath("run-records"));
        std::vector<std::string> events;
        for (const QString& day : records.entryList({"*.csv"}, QDir::Files)) {
            QFile file(records.filePath(day));
            if (!file.open(QIODevice::ReadOnly)) continue;
            for (const QByteArray& line : file.readAll().split('\n')) {
                const QList<QByteArray> fields = line.trimmed().split(',');
                // The heading row has "event" as its third field and is skipped along with the
                // readings; the empty piece after a final newline fails the field count. A row
                // with "abort" third and "program ended" seventh becomes "abort,program ended".
                if (fields.size() == 7 && fields[2] != "temperature" && fields[2] != "event") {
                    events.push_back((fields[2] + "," + fields[6]).toStdString());
                }
            }
        }
        return events;
    }

private:
    // Declared in the order they depend on each other and destroyed in reverse: the panel's
    // process goes first, then the simulator, and the folder with their links and files after
    // both.
    QtRuntime runtime_;
    QTemporaryDir folder_;
    std::string configPath_;
    KyrnoSimProcess sim_;
    QProcess panel_;
    QByteArray said_;
};

bool contains(const std::vector<std::string>& all, const std::string& one) {
    return std::find(all.begin(), all.end(), one) != all.end();
}

TEST(EndingOnPty, ASigtermWhileTheTrapHeatsLeavesTheHeaterAtSetPointTwoBeforeTheProgramExits) {
    PanelAgainstSim rig;
    ASSERT_TRUE(rig.waitUntil([&] { return rig.said("ready\n"); }, seconds(40)))
        << rig.saidText() << rig.panel().readAllStandardError().toStdString();
    rig.sim().type("trap in");
    // One write precedes the run, so the second is the run's own, set point 1.
    ASSERT_TRUE(rig.waitUntil([&] { return rig.setPointWrites().size() >= 2; }, seconds(60)))
        << "no run started: " << rig.saidText();
    ASSERT_EQ(rig.setPointWrites().back(), "4500");
    // A condition that never holds makes this a plain pause that still collects the panel's
    // output.
    rig.waitUntil([] { return false; }, seconds(3));  // heating

    const auto terminated = std::chrono::steady_clock::now();
    ::kill(static_cast<pid_t>(rig.panel().processId()), SIGTERM);
    ASSERT_TRUE(rig.finished(seconds(20))) << "the program did not end";
    const auto exited = std::chrono::steady_clock::now();

    // Qt reports a process killed by an unhandled signal as CrashExit, so NormalExit shows that
    // the program took SIGTERM and ended by itself.
    EXPECT_EQ(rig.panel().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(rig.panel().exitCode(), 0);
    // The measured time includes the 300 ms that finished() adds. Its limit of 20 s is the longer
    // one, so an exit after 17 s fails here and the checks below still run.
    EXPECT_LT(exited - terminated, std::chrono::seconds(16));
    EXPECT_EQ(rig.setPointWrites().back(), "400") << "the heater was left at set point 1";
    const std::vector<std::string> detector = rig.sim().received("detector");
    EXPECT_TRUE(contains(detector, "!H1H")) << "the detector did not hear the abort";
    const std::vector<std::string> events = rig.recordedEvents();
    EXPECT_TRUE(contains(events, "abort,program ended")) << ::testing::PrintToString(events);
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(events.end() - 2, events.end()),
              (std::vector<std::string>{"run end,program ended", "close,program ended"}));
}

TEST(EndingOnPty, AControllerPulledMidTuneEndsTheTuneAndTheWindowCloses) {
    PanelAgainstSim rig({"--tune-sp1"});
    ASSERT_TRUE(rig.waitUntil([&] { return rig.said("tuning\n"); }, seconds(60)))
        << rig.saidText() << rig.panel().readAllStandardError().toStdString();
    rig.waitUntil([] { return false; }, seconds(2));
    rig.sim().type("controller unplug");
    ASSERT_TRUE(rig.waitUntil([&] { return rig.said("no longer available"); }, seconds(10)))
        << rig.saidText();
    rig.type("state");
    // Waits for the start of the answer alone, so a wrong state fails at once with its text
    // instead of running out the five seconds.
    ASSERT_TRUE(rig.waitUntil([&] { return rig.said("state:"); }, seconds(5)));
    EXPECT_TRUE(rig.said("state: sample in 0, tuning 0, hot 0, abort 0")) << rig.saidText();
    rig.type("close");
    ASSERT_TRUE(rig.finished(seconds(5))) << "the window refused to close: " << rig.saidText();
    EXPECT_EQ(rig.panel().exitCode(), 0);
    EXPECT_FALSE(rig.said("refused"));
    const std::vector<std::string> events = rig.recordedEvents();
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(events.end() - 2, events.end()),
              (std::vector<std::string>{"run end,line lost", "close,line lost"}));
}

}  // namespace
}  // namespace kyrno
