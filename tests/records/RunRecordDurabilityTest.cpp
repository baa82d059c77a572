#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <memory>
#include <thread>

#include "RunRecord.h"
#include "SlowDisk.h"

namespace kyrno::testing {
namespace {

using namespace std::chrono_literals;

// A record in a fresh folder on a disk whose sync takes a tenth of a second, its wall clock
// set by the test: 23:59:59 (+01:00) on 4 March 2031, a second before the day's file changes.
class RunRecordOnASlowDisk : public ::testing::Test {
protected:
    void SetUp() override { record->setFolder(folder.path().toStdString()); }

    QString lines(const QDate& day) const {
        QFile file(QString::fromStdString(record->fileFor(day)));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : "(missing)";
    }
    void reading(float degrees) { record->write({RunEvent::Temperature, 450, 40, degrees, {}}); }
    // True once done() holds, false after five seconds without.
    template <typename Done>
    static bool eventually(Done done) {
        const auto end = SlowDisk::Clock::now() + 5s;
        while (!done() && SlowDisk::Clock::now() < end) std::this_thread::sleep_for(5ms);
        return done();
    }

    const QDate today{2031, 3, 4};
    const QDate tomorrow{2031, 3, 5};
    QDateTime now{today, QTime(23, 59, 59), Qt::OffsetFromUTC, 3600};
    QTemporaryDir folder;
    SlowDisk disk{100ms};
    std::unique_ptr<RunRecord> record =
        std::make_unique<RunRecord>([this] { return now; }, disk.sync());
};

// What a killed program keeps: each line is in its day's file as soon as write() returns, and
// the file of the day before is complete and synced once the next day's begins.
TEST_F(RunRecordOnASlowDisk, EachLineIsInItsDaysFileWhenWriteReturns) {
    const QString header = "time,run,event,set point 1,set point 2,temperature,detail\r\n";
    ASSERT_EQ(record->startRun(), 1);
    record->write({RunEvent::RunStart, 450, 40, {}, "trap run"});
    QString expected =
        header + "2031-03-04T23:59:59.000+01:00,1,run start,450.0,40.0,,trap run\r\n";
    EXPECT_EQ(lines(today), expected);
    now = now.addMSecs(500);
    reading(101.5f);
    expected += "2031-03-04T23:59:59.500+01:00,1,temperature,450.0,40.0,101.5,\r\n";
    EXPECT_EQ(lines(today), expected);

    now = now.addMSecs(500);
    reading(102.5f);
    EXPECT_EQ(lines(tomorrow),
              header + "2031-03-05T00:00:00.000+01:00,1,temperature,450.0,40.0,102.5,\r\n");
    EXPECT_EQ(lines(today), expected) << "a line went to the day before";
    const std::string before = record->fileFor(today);
    EXPECT_TRUE(eventually([&] {
        const auto syncs = disk.syncsOf(before);
        return !syncs.empty() && syncs.back().size == expected.size();
    })) << "the day before was left unsynced";
}

TEST_F(RunRecordOnASlowDisk, AFailingDiskIsToldOnceByALaterWrite) {
    disk.failWith(EIO);
    record->startRun();
    reading(100);
    const std::string path = record->fileFor(today);
    ASSERT_TRUE(eventually([&] { return !disk.syncsOf(path).empty(); }));
    std::this_thread::sleep_for(100ms);  // the worker takes in how the sync went
    try {
        reading(101);
        FAIL() << "the failed sync went untold";
    } catch (const RunRecordError& error) {
        EXPECT_EQ(std::string(error.what()), "Unable to write the run record to " + path +
                                                 ": the disk did not keep what was written "
                                                 "(Input/output error)");
    }
    EXPECT_NO_THROW(reading(102)) << "told twice";
    EXPECT_EQ(lines(today).count(",1,temperature,"), 3) << "the line of the telling write was lost";
}

TEST_F(RunRecordOnASlowDisk, ADestroyedRecordSyncsWhatItHad) {
    record->startRun();
    for (int second = 0; second < 5; ++second) reading(100 + second);
    const std::string path = record->fileFor(today);
    const qint64 size = lines(today).toUtf8().size();
    record.reset();
    const std::vector<SlowDisk::Sync> syncs = disk.syncsOf(path);
    ASSERT_FALSE(syncs.empty());
    EXPECT_EQ(syncs.back().size, size);
}

}  // namespace
}  // namespace kyrno::testing
