// Faults injected into a trap run, one at a time: whatever goes wrong, the program never stops,
// never repeats a message, keeps its settings and its run record, and never sends the heater a
// set point other than the two in force.
#include <gtest/gtest.h>

#include <QFile>
#include <functional>

#include "Cal3300.h"
#include "PanelHarness.h"
#include "ParamName.h"
#include "SimSerialPort.h"

namespace kyrno::testing {
namespace {

// The detector sits on port 1 and the controller on port 2. The fault test looks for these lines
// again after shutdown, so a value changed here has to change in its list of kept lines too.
const std::string kConfig =
    "[Kyrno]\r\nComPort=1\r\nGain=2\r\nUseCal3300=1\r\n[CAL3300]\r\nComPort=2\r\nTime=10\r\n";

// One row of the matrix: what goes wrong, and what the operator and the run should show for it.
struct Fault {
    const char* name;
    // Done to the instruments or files while the trap heats.
    std::function<void(PanelHarness&)> inject;
    // The boxes the operator sees from the fault on, in order.
    std::vector<std::string> boxes;
    // Whether the run still reaches its end of analysis.
    bool runEnds;
};

// Turns a list of boxes into one string, so a failed comparison prints both lists whole, with
// their order and repeats.
std::string toText(const std::vector<std::string>& texts) {
    return ::testing::PrintToString(texts);
}

// The box of a run that reached its end: it comes last in each row whose runEnds is true and is
// absent from the rest. It must be defined above kFaults, which copies it while the file's globals
// are initialised in order.
const std::string kRemoveTrap = "Please remove sample trap";

// Byte strings that begin with a zero byte are given their length (18 and 3), since a std::string
// made from the bare literal would stop at that zero and inject nothing.
const std::vector<Fault> kFaults = {
    {"detector silent", [](PanelHarness& p) { p.detector.setSilent(true); }, {kRemoveTrap}, true},
    {"detector DSR drops",
     [](PanelHarness& p) { p.detector.setDsr(false); },
     {"Lost Communication with Instrument", kRemoveTrap},
     true},
    {"detector garbage",
     [](PanelHarness& p) { p.detector.sendRaw(std::string("\x00\xff,A0D\r\n12345,AZZ\r", 18)); },
     {kRemoveTrap},
     true},
    {"detector frames in single bytes",
     [](PanelHarness& p) { dynamic_cast<SimSerialPort&>(p.form->port()).setPieceSize(1); },
     {kRemoveTrap},
     true},
    {"detector unplugged",
     [](PanelHarness& p) { p.hub.unplug(1); },
     {"Lost Communication with Instrument", kRemoveTrap},
     true},
    // A controller out of reach stops the run where it is; the heating-time limit then tells.
    {"controller silent",
     [](PanelHarness& p) { p.controller.setSilent(true); },
     {"Please check the heating coil"},
     false},
    {"controller noise",
     [](PanelHarness& p) { p.controller.setNoise(std::string("\x00\xff\x55", 3)); },
     {kRemoveTrap},
     true},
    {"controller exception replies",
     [](PanelHarness& p) { p.controller.setExceptionReplies(true); },
     {"Please check the heating coil"},
     false},
    {"controller wrong address",
     [](PanelHarness& p) { p.controller.setWrongAddress(true); },
     {"Please check the heating coil"},
     false},
    {"controller replies split",
     [](PanelHarness& p) { p.controller.setSplitReplies(3, milliseconds(40)); },
     {kRemoveTrap},
     true},
    {"heater never heats",
     [](PanelHarness& p) { p.controller.setHeaterLimit(p.controller.temperature()); },
     {"Please check the heating coil"},
     false},
    {"controller unplugged",
     [](PanelHarness& p) { p.hub.unplug(2); },
     {"The serial device SIM2 is no longer available"},
     false},
};

// Brings a run to the heating stage before each test. SetUp must not call GetParam(), because the
// reconnect test below uses the same fixture through TEST_F, without a parameter.
class FaultDuringARun : public ::testing::TestWithParam<Fault> {
protected:
    void SetUp() override {
        panel.writeConfig(kConfig);
        panel.dialogs.setCloseAfter(milliseconds(300));
        panel.start();
        panel.run(seconds(5));
        form().OpenCOM1->trigger();
        // A fatal failure in SetUp skips the test body, so no fault is judged on a run that never
        // began.
        ASSERT_TRUE(form().ready());
        panel.detector.setTrapInserted(true);
        // Waits in steps of one second, 60 at most, and stops as soon as the sample is in; the
        // assertion after it tells a timeout from success.
        for (int wait = 0; wait < 60 && !form().sampleIn(); ++wait) panel.run(seconds(1));
        ASSERT_TRUE(form().sampleIn());
        panel.run(seconds(10));  // heating
        // Drops the boxes of the start, so that the list compared later begins with the fault.
        panel.dialogs.clear();
    }

    TMivraForm& form() { return *panel.form; }

    PanelHarness panel;
};

TEST_P(FaultDuringARun, IsToldOnceAndHarmsNeitherHeaterNorSettings) {
    const Fault& fault = GetParam();
    fault.inject(panel);
    // A row whose run does not end uses up all 15 minutes here.
    for (int minute = 0; minute < 15 && !form().endOfSeq(); ++minute) {
        panel.run(std::chrono::minutes(1));
    }
    // Two more minutes give a repeated box or a late set point the time to show up.
    panel.run(std::chrono::minutes(2));

    EXPECT_EQ(form().endOfSeq(), fault.runEnds);
    // The whole list is compared, so a box shown twice fails just as a missing one does.
    EXPECT_EQ(toText(panel.dialogs.texts()), toText(fault.boxes));
    // The heater only ever heard set point 1 or set point 2.
    for (const Cal3300Sim::Request& request : panel.controller.requests()) {
        // Only writes of the set point matter here; the other requests are passed over.
        if (request.function != 6 || request.number != 127) continue;
        // The data counts tenths of a degree: 4500 is the 450.0 saved as SP1, 400 is 40.0.
        EXPECT_TRUE(request.data == 4500 || request.data == 400) << request.data;
    }
    panel.runtime.dispatcher().run([this] { form().FormDestroy(); });
    const std::string saved = panel.readConfig();
    // SP1 is not in kConfig, so finding it shows that the program wrote its settings and did not
    // just leave the initial text alone.
    for (const char* kept : {"ComPort=1\r\n", "Gain=2\r\n", "UseCal3300=1\r\n", "ComPort=2\r\n",
                             "Time=10\r\n", "SP1=450.0\r\n"}) {
        EXPECT_NE(saved.find(kept), std::string::npos) << kept << " lost:\n" << saved;
    }
    QFile record(panel.folder.filePath("run-records/2031-03-04.csv"));
    ASSERT_TRUE(record.open(QIODevice::ReadOnly));
    EXPECT_TRUE(record.readAll().contains(",1,run start,")) << "the run record was lost";
}

// Each row of kFaults becomes a test of its own; a new row needs no further code.
INSTANTIATE_TEST_SUITE_P(EachFault, FaultDuringARun, ::testing::ValuesIn(kFaults), ParamName());

// Loses the controller in mid-run, puts another one on the same port and expects Open Comms alone
// to bring it back, without a box.
TEST_F(FaultDuringARun, AControllerBackAtItsPortIsReconnectedByOpenComms) {
    panel.hub.unplug(2);
    panel.run(seconds(5));
    EXPECT_EQ(form().Cal33001->Caption(), "ErrC");
    panel.detector.setTrapInserted(false);  // the operator takes the trap out
    panel.run(seconds(12));
    // A new simulator starts with an empty request list, so any request found in it came after the
    // reconnection.
    Cal3300Sim replugged(panel.runtime);
    // It takes over the temperature reached so far, as the same heater would after a short break.
    replugged.setTemperature(panel.controller.temperature());
    panel.hub.connect(2, replugged, "CAL 3300");
    panel.dialogs.clear();
    // Triggering a disabled action does nothing in Qt, so this names the cause before the checks
    // below fail for it.
    ASSERT_TRUE(form().OpenCOM1->isEnabled()) << "nothing to reconnect with";
    form().OpenCOM1->trigger();
    EXPECT_TRUE(form().ready());
    EXPECT_FALSE(replugged.requests().empty());
    EXPECT_EQ(replugged.setPoint(), 40.0);
    EXPECT_TRUE(panel.dialogs.texts().empty()) << toText(panel.dialogs.texts());
}

// The settings file itself at fault: the program starts on defaults where it must, never loses
// what the file holds, and says so once when it cannot write.
TEST(SettingsFileFaults, CorruptHugeAndUnwritableFilesNeverLoseWhatTheyHold) {
    // Each case writes a file, starts and ends a program on it, then checks either that the file
    // was saved with its settings or that it was left byte for byte as it was, with one box.
    struct Case {
        const char* name;
        QByteArray content;
        bool readOnly;
        std::vector<std::string> boxes;
    };
    QByteArray garbage(64 * 1024, '\0');
    // The step 7919 is 239 modulo 256 and odd, so each run of 256 bytes holds every byte value
    // once, the same in each test run.
    for (int i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<char>((i * 7919) & 0xFF);
    const QByteArray huge = QByteArray(kConfig.c_str()) + QByteArray(2 << 20, ';');
    const std::vector<Case> cases = {
        {"corrupt", garbage + "\r\n" + QByteArray(kConfig.c_str()), false, {}},
        {"huge", huge, false, {}},
        {"unwritable", QByteArray(kConfig.c_str()), true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PanelHarness panel;
        {
            // The inner block closes the file, and so flushes it, before its permissions change
            // and the program reads it.
            QFile file(QString::fromStdString(panel.configPath));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(c.content);
        }
        if (c.readOnly) {
            QFile::setPermissions(QString::fromStdString(panel.configPath), QFile::ReadOwner);
        }
        panel.start();
        panel.run(seconds(5));
        EXPECT_EQ(panel.form->port().portNumber(), 1);
        panel.exitProgram();
        // The limit is 1048576 bytes. The huge case adds 2097152 semicolons and exceeds it; the
        // corrupt one, 65536 bytes plus the settings, stays below and is saved.
        const bool refused = c.readOnly || c.content.size() > (1 << 20);
        if (refused) {
            EXPECT_EQ(panel.dialogs.texts(),
                      std::vector<std::string>{"Unable to write to " + panel.configPath});
            QFile file(QString::fromStdString(panel.configPath));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll(), c.content) << "the file was changed";
        } else {
            EXPECT_TRUE(panel.dialogs.texts().empty()) << toText(panel.dialogs.texts());
            EXPECT_NE(panel.readConfig().find("UseCal3300=1"), std::string::npos);
        }
    }
}

}  // namespace
}  // namespace kyrno::testing
