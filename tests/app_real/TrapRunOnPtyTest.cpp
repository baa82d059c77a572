#include <gtest/gtest.h>

#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <memory>

#include "Cal3300.h"
#include "IniFile.h"
#include "MivraForm.h"
#include "QtPortDirectory.h"
#include "QtRuntime.h"
#include "QtSerialPort.h"
#include "RecordingDialogs.h"

namespace kyrno {
namespace {

// kyrno-sim in a process of its own, serving both instruments on pseudo-terminals behind links,
// logging what each receives; its console takes the operator's commands.
class SimProcess {
public:
    SimProcess(const QString& detectorLink, const QString& controllerLink) {
        process_.start(KYRNO_SIM, {"--log", "--detector-link", detectorLink, "--controller-link",
                                   controllerLink, "--command", "controller heat 200", "--command",
                                   "controller cool 200"});
    }
    ~SimProcess() {
        process_.write("quit\n");
        if (!process_.waitForFinished(3000)) process_.kill();
    }

    // Both links are there once the banner names the controller's line.
    bool started(Runtime& runtime) {
        for (int wait = 0; wait < 100 && !log_.contains("controller:"); ++wait) {
            runtime.waitFor(milliseconds(50));
            collect();
        }
        return log_.contains("controller:");
    }
    void type(const QByteArray& command) { process_.write(command + "\n"); }

    // What an instrument received, in order, as the log names it.
    std::vector<std::string> received(const QString& instrument) {
        collect();
        std::vector<std::string> lines;
        const QRegularExpression line("^\\d+\\.\\d+ " + instrument + " <- (.*)$",
                                      QRegularExpression::MultilineOption);
        for (auto match = line.globalMatch(log_); match.hasNext();) {
            lines.push_back(match.next().captured(1).toStdString());
        }
        return lines;
    }

private:
    void collect() { log_ += QString::fromUtf8(process_.readAllStandardOutput()); }

    QProcess process_;
    QString log_;
};

// The real window on the real event loop and serial ports, with the accessory in use, against
// kyrno-sim: both lines are pseudo-terminals, the heater is quick and the soak 2 s. One whole
// trap run still takes about 80 s of real time: the three locked writes wait their 7 s each, and
// the trap must be seen by four status replies of the 9.9 s poll.
class TrapRunOnPty : public ::testing::Test {
protected:
    TrapRunOnPty()
        : configPath_(folder_.filePath("config.ini").toStdString()), settings_(configPath_) {
        const QString detector = folder_.filePath("detector");
        const QString controller = folder_.filePath("controller");
        settings_.write("Ports", "COM1", detector.toStdString());
        settings_.write("Ports", "COM2", controller.toStdString());
        settings_.write("Kyrno", "ComPort", "1");
        settings_.write("Kyrno", "UseCal3300", "1");
        settings_.write("CAL3300", "ComPort", "2");
        settings_.write("CAL3300", "Time", "2");
        runtime_.dispatcher().setErrorReport(
            [this](const std::string& message) { dialogs_.showDefaultError(message); });
        dialogs_.setCloseAfter(milliseconds(200));
        sim_ = std::make_unique<SimProcess>(detector, controller);
    }

    void waitFor(const std::function<bool()>& done, Duration limit) {
        const TimePoint end = runtime_.now() + limit;
        while (!done() && runtime_.now() < end) runtime_.waitFor(milliseconds(50));
    }

    QTemporaryDir folder_;
    std::string configPath_;
    IniFile settings_;
    QtRuntime runtime_;
    RecordingDialogs dialogs_{runtime_};
    QtPortDirectory ports_{settings_};
    std::unique_ptr<SimProcess> sim_;
};

TEST_F(TrapRunOnPty, AWholeRunThroughTheProgramsOwnMenuActions) {
    ASSERT_TRUE(sim_->started(runtime_)) << "kyrno-sim did not come up";
    TMivraForm form(FormPlatform{
        runtime_, dialogs_,
        [this] { return std::make_unique<QtSerialPort>(runtime_, ports_, dialogs_); }, ports_,
        configPath_, QString(), [] { return QDate(2031, 3, 4); }, [](const QUrl&) { return false; }});
    form.show();
    waitFor([&] { return form.Label1->text() == "Present"; }, seconds(6));

    form.OpenCOM1->trigger();
    ASSERT_TRUE(form.ready()) << ::testing::PrintToString(dialogs_.texts());
    sim_->type("trap in");
    waitFor([&] { return form.sampleIn(); }, seconds(30));
    ASSERT_TRUE(form.sampleIn()) << "no run started";
    waitFor([&] { return form.endOfSeq(); }, seconds(60));
    ASSERT_TRUE(form.endOfSeq()) << "the run did not end";
    runtime_.waitFor(milliseconds(300));
    EXPECT_EQ(dialogs_.texts(), std::vector<std::string>{"Please remove sample trap"});

    std::vector<std::string> runCommands;
    for (const std::string& command : sim_->received("detector")) {
        if (command.rfind("!H", 0) == 0) runCommands.push_back(command);
    }
    EXPECT_EQ(runCommands,
              (std::vector<std::string>{"!H30", "!HE9", "!H0L", "!H0C", "!H2L", "!H30"}));

    // Each set point goes to the heater between a keypad lock and an unlock.
    std::vector<std::string> setPoints;
    bool locked = false;
    for (const std::string& request : sim_->received("controller")) {
        if (request == "write 768 = 5") locked = true;
        if (request == "write 768 = 6") locked = false;
        if (request.rfind("write 127 = ", 0) == 0) {
            EXPECT_TRUE(locked) << request << " while the keypad was unlocked";
            setPoints.push_back(request.substr(12));
        }
    }
    EXPECT_EQ(setPoints, (std::vector<std::string>{"400", "4500", "400"}));
    form.FormDestroy();
}

}  // namespace
}  // namespace kyrno
