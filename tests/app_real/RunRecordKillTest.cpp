#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <functional>
#include <string>
#include <vector>

#include "IniFile.h"
#include "KyrnoSimProcess.h"
#include "QtRuntime.h"

namespace kyrno {
namespace {

// The panel is killed, as by a crash or a power cut, while the trap heats and a temperature
// reading is on its way: the run record keeps every line written before, each one whole.
TEST(RunRecordOnPty, AProgramKilledMidRunKeepsEveryLineItHadWritten) {
    QTemporaryDir folder;
    const std::string configPath = folder.filePath("config.ini").toStdString();
    {
        IniFile settings(configPath);
        settings.write("Ports", "COM1", folder.filePath("detector").toStdString());
        settings.write("Ports", "COM2", folder.filePath("controller").toStdString());
        settings.write("Kyrno", "ComPort", "1");
        settings.write("Kyrno", "UseCal3300", "1");
        settings.write("CAL3300", "ComPort", "2");
    }
    QtRuntime runtime;
    KyrnoSimProcess sim(KYRNO_SIM, folder.filePath("detector"), folder.filePath("controller"));
    ASSERT_TRUE(sim.started(runtime)) << "kyrno-sim did not come up";
    sim.type("controller heat 10");  // half a minute of heating, a reading a second

    QProcess panel;
    panel.start(KYRNO_PANEL_WITH_OPERATOR, {QString::fromStdString(configPath)});
    QByteArray said;
    const auto waitUntil = [&](const std::function<bool()>& done, Duration limit) {
        const TimePoint end = runtime.now() + limit;
        while (!done() && runtime.now() < end) {
            runtime.waitFor(milliseconds(5));
            said += panel.readAllStandardOutput();
        }
        return done();
    };
    ASSERT_TRUE(waitUntil([&] { return said.contains("ready\n"); }, seconds(40)))
        << said.toStdString() << panel.readAllStandardError().toStdString();
    sim.type("trap in");

    // Readings after set point 1 went out: by then the run was under way.
    const auto readingsAskedForInTheRun = [&] {
        const std::vector<std::string> requests = sim.received("controller");
        int asked = -1;
        for (const std::string& request : requests) {
            if (asked < 0 && request == "write 127 = 4500") asked = 0;
            if (asked >= 0 && request == "read 28") ++asked;
        }
        return asked;
    };
    ASSERT_TRUE(waitUntil([&] { return readingsAskedForInTheRun() >= 0; }, seconds(60)))
        << "no run started: " << said.toStdString();
    ASSERT_TRUE(waitUntil([&] { return readingsAskedForInTheRun() >= 6; }, seconds(20)));
    panel.kill();
    ASSERT_TRUE(panel.waitForFinished(5000));
    const int asked = readingsAskedForInTheRun();

    const QDir records(folder.filePath("run-records"));
    const QStringList days = records.entryList({"*.csv"}, QDir::Files);
    ASSERT_EQ(days.size(), 1) << days.join(' ').toStdString();
    QFile file(records.filePath(days.front()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    ASSERT_TRUE(text.endsWith("\r\n")) << "a line was cut:\n" << text.toStdString();
    std::vector<std::string> events;
    int readings = 0;
    for (const QByteArray& line : text.chopped(2).split('\n')) {
        const QList<QByteArray> fields = line.trimmed().split(',');
        ASSERT_EQ(fields.size(), 7) << line.toStdString();
        if (fields[2] == "temperature") {
            ++readings;
            continue;
        }
        events.push_back(fields[2].toStdString());
    }
    EXPECT_EQ(events, (std::vector<std::string>{"event", "open", "ready", "run start"}));
    // The reading asked for last may have been in flight when the panel was killed.
    EXPECT_GE(readings, asked - 1) << text.toStdString();
    EXPECT_FALSE(said.contains("box:")) << said.toStdString();
}

}  // namespace
}  // namespace kyrno
