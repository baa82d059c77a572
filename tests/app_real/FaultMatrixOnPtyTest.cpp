// Faults injected into a trap run of the real window on the real event loop and serial ports,
// against kyrno-sim on pseudo-terminals, one fault per run: whatever goes wrong, the program tells
// the operator once, does not spin, keeps its settings and run record, and never sends the heater
// a set point other than the two in force. Each case is a run of about 80 s of real time; CTest
// runs them side by side.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "Cal3300.h"
#include "CpuTime.h"
#include "LedDisplay.h"
#include "ParamName.h"
#include "RealPanelRig.h"
#include "StatusLight.h"

namespace kyrno {
namespace {

const std::string kRemoveTrap = "Please remove sample trap";

struct Fault {
    const char* name;
    // Typed to kyrno-sim's console while the trap heats.
    const char* command;
    // The boxes the operator sees from the fault on, in order; "{controller}" stands for the
    // controller's device path.
    std::vector<std::string> boxes;
    // Whether the run reaches its end of analysis; otherwise the run is watched for this long.
    bool runEnds;
    Duration watch;
    // What the controller's display shows by the end, when that tells the fault.
    const char* display;
};

// A controller out of reach stops the run where it is: its display tells within seconds ("ErrC"
// for silence, "ERR2" for replies that keep failing), and the heating-time limit, ten minutes on,
// tells by a box (proved in virtual time).
const std::vector<Fault> kFaults = {
    {"detector silent", "silent on", {kRemoveTrap}, true, {}, nullptr},
    {"detector garbage", R"(garbage ,A0D\r\n12345,AZZ\r0\r)", {kRemoveTrap}, true, {}, nullptr},
    {"detector frames split", "split on", {kRemoveTrap}, true, {}, nullptr},
    // A pseudo-terminal has no modem lines: DSR drops as the device goes.
    {"detector unplugged",
     "unplug",
     {"Lost Communication with Instrument", kRemoveTrap},
     true,
     {},
     nullptr},
    {"controller noise", "controller noise on", {kRemoveTrap}, true, {}, nullptr},
    {"controller replies split", "controller split on", {kRemoveTrap}, true, {}, nullptr},
    {"controller silent", "controller silent on", {}, false, seconds(30), "ErrC"},
    {"controller exception replies", "controller exceptions on", {}, false, seconds(30), "ERR2"},
    {"controller wrong address", "controller address-wrong on", {}, false, seconds(30), "ERR2"},
    {"controller bad CRC", "controller crc-wrong on", {}, false, seconds(30), "ERR2"},
    {"heater never heats", "controller stall on", {}, false, seconds(15), nullptr},
    {"controller unplugged",
     "controller unplug",
     {"The serial device {controller} is no longer available"},
     false,
     seconds(5),
     "ErrC"},
};

void PrintTo(const Fault& fault, std::ostream* out) {
    *out << fault.name;
}

std::string withPaths(std::string text, const std::string& controller) {
    const std::string mark = "{controller}";
    if (const auto at = text.find(mark); at != std::string::npos) {
        text.replace(at, mark.size(), controller);
    }
    return text;
}

class FaultDuringARunOnPty : public ::testing::TestWithParam<Fault> {
protected:
    // The run is started and the heater commanded, climbing at 40 degrees a second.
    void SetUp() override {
        form_ = rig.startPresent();
        ASSERT_NE(form_, nullptr) << "kyrno-sim did not come up";
        rig.sim->type("controller heat 40");
        form().OpenCOM1->trigger();
        ASSERT_TRUE(form().ready()) << ::testing::PrintToString(rig.dialogs.texts());
        rig.sim->type("trap in");
        rig.waitFor([&] { return form().sampleIn(); }, seconds(50));
        ASSERT_TRUE(form().sampleIn()) << "no run started";
        rig.waitFor([&] { return setPointsSent().size() == 2; }, seconds(15));
        ASSERT_EQ(setPointsSent().size(), 2u) << "set point 1 was not sent";
        rig.runtime.waitFor(seconds(1));
        ASSERT_FALSE(form().endOfSeq()) << "the run ended before the fault";
        rig.dialogs.clear();
    }

    TMivraForm& form() { return *form_; }

    // The set points the heater was sent, in tenths of a degree, in order.
    std::vector<std::string> setPointsSent() {
        std::vector<std::string> sent;
        for (const std::string& request : rig.sim->received("controller")) {
            if (request.rfind("write 127 = ", 0) == 0) sent.push_back(request.substr(12));
        }
        return sent;
    }

    // The lines of the run record, all days together.
    QList<QByteArray> runRecord() {
        const QDir folder(rig.folder_.filePath("run-records"));
        QList<QByteArray> lines;
        for (const QString& day : folder.entryList({"*.csv"}, QDir::Files, QDir::Name)) {
            QFile file(folder.filePath(day));
            if (file.open(QIODevice::ReadOnly)) lines += file.readAll().split('\n');
        }
        return lines;
    }

    std::string shown() { return form().Cal33001->findChild<LedDisplay*>()->text(); }

    RealPanelRig rig{KYRNO_SIM, 2};
    std::unique_ptr<TMivraForm> form_;
};

TEST_P(FaultDuringARunOnPty, IsToldOnceAndHarmsNeitherHeaterNorSettings) {
    const Fault& fault = GetParam();
    const std::string controllerPath = rig.folder_.filePath("controller").toStdString();
    const TimePoint injected = rig.runtime.now();
    const Duration cpuBefore = cpuTime();
    rig.sim->type(fault.command);
    if (fault.runEnds) {
        rig.waitFor([&] { return form().endOfSeq(); }, seconds(60));
    } else {
        rig.waitFor([&] { return fault.display && shown() == fault.display; }, fault.watch);
        rig.runtime.waitFor(seconds(2));  // nothing more comes of it
    }
    const Duration watched = rig.runtime.now() - injected;
    const Duration cpuUsed = cpuTime() - cpuBefore;

    EXPECT_EQ(form().endOfSeq(), fault.runEnds);
    std::vector<std::string> expected;
    for (const std::string& box : fault.boxes) expected.push_back(withPaths(box, controllerPath));
    EXPECT_EQ(rig.dialogs.texts(), expected);
    if (fault.display) {
        EXPECT_EQ(shown(), fault.display);
    }
    // A spinning loop would take a whole core; a run takes well under a hundredth of one.
    const auto ms = [](Duration d) { return std::chrono::duration_cast<milliseconds>(d).count(); };
    EXPECT_LT(cpuUsed, watched / 20)
        << "CPU " << ms(cpuUsed) << " ms over " << ms(watched) << " ms";
    for (const std::string& sent : setPointsSent()) {
        EXPECT_TRUE(sent == "4500" || sent == "400") << "the heater was sent " << sent;
    }

    form().FormDestroy();
    const std::string saved = [&] {
        QFile file(QString::fromStdString(rig.platform_.settingsPath()));
        return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
    }();
    for (const char* kept : {"ComPort=1\r\n", "UseCal3300=1\r\n", "ComPort=2\r\n", "Time=2\r\n",
                             "SP1=450.0\r\n", "COM2="}) {
        EXPECT_NE(saved.find(kept), std::string::npos) << kept << " lost:\n" << saved;
    }
    const QList<QByteArray> record = runRecord();
    const auto recorded = [&](const QByteArray& event, const QByteArray& detail) {
        return std::any_of(record.begin(), record.end(), [&](const QByteArray& line) {
            return line.contains("," + event + ",") && line.trimmed().endsWith("," + detail);
        });
    };
    EXPECT_TRUE(recorded("1,run start", "trap")) << "the run record was lost";
    if (fault.display) {
        EXPECT_TRUE(recorded("error", fault.display))
            << "the controller's error is not in the record:\n"
            << record.join('\n').toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(EachFault, FaultDuringARunOnPty, ::testing::ValuesIn(kFaults),
                         ParamName());

// The adapters pulled mid-run come back at the same links: "Reset" takes the detector up again
// once its run has ended, "Open Comms" the controller once the trap is out.
TEST_F(FaultDuringARunOnPty, ADetectorPulledMidRunIsTakenUpAgainByReset) {
    rig.sim->type("unplug");
    rig.waitFor([&] { return form().endOfSeq(); }, seconds(60));
    ASSERT_TRUE(form().endOfSeq());
    rig.sim->type("plug");
    rig.runtime.waitFor(milliseconds(300));
    const std::size_t sent = rig.sim->received("detector").size();
    rig.dialogs.clear();
    form().Reset1->trigger();
    rig.waitFor([&] { return rig.sim->received("detector").size() >= sent + 4; }, seconds(8));
    EXPECT_EQ(rig.dialogs.texts(), std::vector<std::string>{"Can not Communicate with Instrument"});
    EXPECT_EQ(rig.dialogs.portDialogsShown(), 0);
    ASSERT_TRUE(form().port().isOpen());
    const std::vector<std::string> after = rig.sim->received("detector");
    ASSERT_GT(after.size(), sent);
    EXPECT_EQ(after[sent], "!Z00") << "the start-up exchange did not run again";
    rig.sim->type("argon off");
    rig.waitFor([&] { return form().Label1->text() == "Absent"; }, seconds(12));
    EXPECT_EQ(form().Label1->text(), "Absent") << "the status poll did not come back";
    form().FormDestroy();
}

TEST_F(FaultDuringARunOnPty, AControllerPulledMidRunIsTakenUpAgainByOpenComms) {
    rig.sim->type("controller unplug");
    rig.waitFor([&] { return shown() == "ErrC"; }, seconds(5));
    ASSERT_EQ(shown(), "ErrC");
    rig.sim->type("controller plug");
    rig.sim->type("trap out");
    // The lost line has ended the run already; the trap's removal shows once the poll sees it.
    rig.waitFor([&] { return !form().ApdsLightSample->lit(); }, seconds(15));
    ASSERT_FALSE(form().ApdsLightSample->lit());
    ASSERT_FALSE(form().sampleIn());
    const std::size_t setPointsBefore = setPointsSent().size();
    rig.dialogs.clear();
    ASSERT_TRUE(form().OpenCOM1->isEnabled()) << "nothing to reconnect with";
    form().OpenCOM1->trigger();
    EXPECT_TRUE(form().ready()) << ::testing::PrintToString(rig.dialogs.texts());
    EXPECT_TRUE(rig.dialogs.texts().empty()) << ::testing::PrintToString(rig.dialogs.texts());
    const std::vector<std::string> sent = setPointsSent();
    ASSERT_GT(sent.size(), setPointsBefore);
    EXPECT_EQ(sent.back(), "400") << "the heater was not sent back to set point 2";
    form().FormDestroy();
}

}  // namespace
}  // namespace kyrno
