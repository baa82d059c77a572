/*
 * Drives the whole panel through simulated trap runs and checks the CSV record it leaves on disk,
 * along with the boxes it shows. The fixture writes the configuration, start() brings the window
 * up, and wholeRun() takes one trap through a run; lines() and events() then read the day's file
 * back. Whatever a test wants the program to find at its start, such as earlier records, another
 * configuration or a blocked folder, must be in place before start(). Waits are counted in the
 * harness's own seconds, with a limit on each loop, so a run that never comes fails the test's
 * checks instead of hanging it.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStringList>
#include <utility>
#include <vector>

#include "Cal3300.h"
#include "PanelHarness.h"

namespace kyrno::testing {
namespace {

// The panel with the accessory in use, as in a lab: the record goes to run-records/ beside
// config.ini, a file a day, the wall clock starting at 09:00 (+01:00) on 4 March 2031.
class RunRecording : public ::testing::Test {
protected:
    void SetUp() override {
        panel.writeConfig(
            "[Kyrno]\r\nComPort=1\r\nUseCal3300=1\r\n[CAL3300]\r\nComPort=2\r\nTime=10\r\n");
        panel.dialogs.setCloseAfter(milliseconds(300));
    }

    TMivraForm& start() {
        panel.start();
        panel.run(seconds(5));
        return *panel.form;
    }
    QString folder() const { return panel.folder.filePath("run-records"); }
    // A file that cannot be opened gives an empty list, the same as an empty file. Skipping empty
    // parts drops the piece after the final line break, so the size of the list is the number of
    // lines written.
    QStringList lines(const QString& day = "2031-03-04") const {
        QFile file(folder() + "/" + day + ".csv");
        if (!file.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(file.readAll()).split("\r\n", Qt::SkipEmptyParts);
    }
    // The events of the record, leaving out the temperature readings.
    QStringList events() const {
        QStringList found;
        // mid(1) leaves out the header, which would otherwise come back as an event named "run
        // event".
        for (const QString& line : lines().mid(1)) {
            const QStringList fields = line.split(',');
            if (fields.size() > 2 && fields[2] != "temperature")
                found << fields[1] + " " + fields[2];
        }
        return found;
    }
    // A trap in until its run has cooled down, then out.
    void wholeRun() {
        const TMivraForm& form = *panel.form;
        panel.detector.setTrapInserted(true);
        // endOfSeq() still holds from the run before when a second one begins, so sampleIn() alone
        // is not enough: the loop below would stop at once and the trap would come out too early.
        for (int wait = 0; wait < 60 && !(form.sampleIn() && !form.endOfSeq()); ++wait) {
            panel.run(seconds(1));
        }
        for (int wait = 0; wait < 600 && !form.endOfSeq(); ++wait) panel.run(seconds(1));
        panel.detector.setTrapInserted(false);
        // Longer than the 9.9 s between the detector's status polls, so the removal is seen before
        // a caller puts the next trap in.
        panel.run(seconds(12));
    }

    PanelHarness panel;
};

TEST_F(RunRecording, EachRunLeavesItsEventsAndEveryTemperatureReadingStampedWithItsOffset) {
    TMivraForm& form = start();
    form.OpenCOM1->trigger();
    wholeRun();
    wholeRun();
    form.CloseComms1->trigger();

    const QStringList all = lines();
    ASSERT_FALSE(all.isEmpty());
    EXPECT_EQ(all.front(), "time,run,event,set point 1,set point 2,temperature,detail");
    EXPECT_TRUE(all[1].startsWith("2031-03-04T09:00:")) << all[1].toStdString();
    EXPECT_TRUE(all[1].section(',', 0, 0).endsWith("+01:00")) << all[1].toStdString();
    // Events before the first run carry number 0, and the closing of the link keeps the number of
    // the last run, here 2.
    EXPECT_EQ(events().join("; ").toStdString(),
              "0 open; 0 ready; 1 run start; 1 soak start; 1 soak end; 1 temperature down; "
              "1 end of analysis; 1 run end; 2 run start; 2 soak start; 2 soak end; "
              "2 temperature down; 2 end of analysis; 2 run end; 2 close");
    int readings = 0;
    for (const QString& line : all) {
        const QStringList fields = line.split(',');
        // The header has seven fields too, but its third is "event", so it is not counted as a
        // reading.
        if (fields.size() < 7 || fields[2] != "temperature") continue;
        ++readings;
        // Both set points stand in each reading, whatever the heater is being sent to at that
        // moment: cooling lines say 450.0 as well.
        EXPECT_EQ(fields[3], "450.0");
        EXPECT_EQ(fields[4], "40.0");
        EXPECT_FALSE(fields[5].isEmpty());
    }
    EXPECT_GT(readings, 100) << "a reading a second through two runs of a few minutes each";
    EXPECT_EQ(panel.dialogs.texts(), std::vector<std::string>(2, "Please remove sample trap"));
}

TEST_F(RunRecording, RunNumbersGoOnFromTodaysFileAfterARestart) {
    QDir().mkpath(folder());
    QFile earlier(folder() + "/2031-03-04.csv");
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    // The last number in today's file is 7, so the run below must be recorded as 8, not 1.
    earlier.write(
        "time,run,event,set point 1,set point 2,temperature,detail\r\n"
        "2031-03-04T08:00:00.000+01:00,7,end of analysis,450.0,40.0,,\r\n");
    // Closing flushes the line to disk before the program looks for it.
    earlier.close();
    TMivraForm& form = start();
    form.OpenCOM1->trigger();
    wholeRun();
    EXPECT_TRUE(events().contains("8 run start")) << events().join("; ").toStdString();
    EXPECT_EQ(lines().filter("time,run,event").size(), 1) << "a second header in the file";
}

// A start after the program ended during a run (killed, a crash, a power cut) says so once and
// gives that run its outcome; a record whose last run ended says nothing.
TEST_F(RunRecording, ARunTheProgramsEndCutShortIsToldOnceAtTheNextStart) {
    const QByteArray header = "time,run,event,set point 1,set point 2,temperature,detail\r\n";
    const QByteArray run7 =
        "2031-03-03T23:58:00.000+01:00,7,run start,450.0,40.0,,trap\r\n"
        "2031-03-03T23:58:30.000+01:00,7,temperature,450.0,40.0,210.5,\r\n";
    // Stamped after midnight, so it belongs in the file of 4 March although its run began in that
    // of 3 March.
    const QByteArray run7Ends = "2031-03-04T00:01:00.000+01:00,7,run end,40.0,40.0,,completed\r\n";
    struct Case {
        const char* record;
        // The days' files, oldest first: the run went on past midnight in the last two.
        std::vector<std::pair<QString, QByteArray>> days;
        bool told;
    };
    // The fourth case ends run 8 after run 7's lines: an end line counts only for the run whose
    // number it carries, so run 7 is still told as cut short.
    const Case cases[] = {
        {"cut short", {{"2031-03-03", header + run7}}, true},
        {"cut short past midnight",
         {{"2031-03-03", header + run7},
          {"2031-03-04", header + "2031-03-04T00:00:30.000+01:00,7,temperature,450.0,40.0,"
                                  "300.0,\r\n"}},
         true},
        {"ended past midnight",
         {{"2031-03-03", header + run7}, {"2031-03-04", header + run7Ends}},
         false},
        {"another run's end line after it",
         {{"2031-03-04", header + run7 + QByteArray(run7Ends).replace(",7,", ",8,")}},
         true},
        {"none yet", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record);
        // A harness for each case gives each its own folder, so no day file of one case is found
        // by the next.
        PanelHarness fresh;
        fresh.writeConfig("[Kyrno]\r\nComPort=1\r\nUseCal3300=1\r\n");
        const QString records = fresh.folder.filePath("run-records");
        QDir().mkpath(records);
        for (const auto& [day, text] : c.days) {
            QFile file(records + "/" + day + ".csv");
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(text);
        }
        fresh.start();
        fresh.run(seconds(1));
        // The time is that of the run's start line, 23:58:00, not of its last reading at 23:58:30
        // or of the newest file's day.
        const std::vector<std::string> told = {
            "The last run (7, 2031-03-03 23:58:00) did not finish: the program ended during it. "
            "Check the sample trap before the next run."};
        EXPECT_EQ(fresh.dialogs.texts(), c.told ? told : std::vector<std::string>{});
        // Also keeps the case without files away from days.back(), which needs at least one
        // element.
        if (!c.told) continue;
        // The outcome goes to the newest file there is: 4 March for the run past midnight, but 3
        // March when that is the only one, although today is the 4th.
        QFile newest(records + "/" + c.days.back().first + ".csv");
        ASSERT_TRUE(newest.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = newest.readAll().trimmed().split('\n');
        // The set points are those of the run's own lines and the temperature stays empty. Only
        // the end of the line is compared, as its time stamp is not foreseen here.
        EXPECT_TRUE(lines.back().trimmed().endsWith(",7,run end,450.0,40.0,,program ended"))
            << lines.back().toStdString();

        // The old window goes first, while the folder stays, so the second start reads the outcome
        // line just written and has nothing to tell.
        fresh.form.reset();
        fresh.dialogs.clear();
        fresh.start();
        fresh.run(seconds(1));
        EXPECT_EQ(fresh.dialogs.texts(), std::vector<std::string>{}) << "told again";
    }
}

TEST_F(RunRecording, OldDaysArePrunedPastTheBoundButNeverToday) {
    panel.writeConfig(
        "[Kyrno]\r\nComPort=1\r\nUseCal3300=1\r\n[CAL3300]\r\nComPort=2\r\n"
        "[RunRecord]\r\nMaxMegabytes=1\r\n");
    QDir().mkpath(folder());
    for (const char* day : {"2031-03-01", "2031-03-02", "2031-03-03"}) {
        QFile old(folder() + "/" + day + ".csv");
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        // Three files of 600 KB make 1800 KB against a bound of 1024 KB. Dropping the oldest
        // leaves 1200 KB, still too much; dropping the next leaves 600 KB, which fits with today's
        // short file.
        old.write(QByteArray(600 * 1024, 'x'));
    }
    TMivraForm& form = start();
    form.OpenCOM1->trigger();
    panel.detector.setTrapInserted(true);
    for (int wait = 0; wait < 60 && !form.sampleIn(); ++wait) panel.run(seconds(1));
    ASSERT_TRUE(form.sampleIn());
    EXPECT_EQ(QDir(folder()).entryList({"*.csv"}, QDir::Files, QDir::Name),
              QStringList({"2031-03-03.csv", "2031-03-04.csv"}));
    panel.exitProgram();
    // The bound set by hand must still be in the configuration after the program has ended.
    EXPECT_NE(panel.readConfig().find("[RunRecord]\r\nMaxMegabytes=1\r\n"), std::string::npos);
}

TEST_F(RunRecording, AFolderThatCannotBeWrittenIsToldOnceAndTheRunGoesOn) {
    QFile blocker(folder());  // a file where the folder should be
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    TMivraForm& form = start();
    form.OpenCOM1->trigger();
    wholeRun();
    EXPECT_TRUE(form.endOfSeq()) << "the run stopped";
    // Stops the test here on a wrong count, since the lines below index both boxes. A whole run of
    // events and readings fails to be written, yet the failure takes up just one box.
    ASSERT_EQ(panel.dialogs.boxes().size(), 2u) << ::testing::PrintToString(panel.dialogs.texts());
    EXPECT_EQ(panel.dialogs.texts()[0],
              "Unable to write the run record: cannot make the folder " + folder().toStdString());
    EXPECT_EQ(panel.dialogs.texts()[1], "Please remove sample trap");
}

}  // namespace
}  // namespace kyrno::testing
