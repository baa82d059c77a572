/*
 * Runs the whole form in this process against a simulated detector and a simulated controller,
 * then takes the controller's line away and checks what the operator is told. The fixture plugs
 * both lines and writes the settings before a test makes its form. Both tests let time pass
 * through the shared runtime, clear the recorded dialog texts before the step whose messages they
 * check, and call FormDestroy themselves while the fixture still stands.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QTemporaryDir>
#include <memory>

#include "Cal3300.h"
#include "Cal3300Sim.h"
#include "CpuTime.h"
#include "DetectorSim.h"
#include "IniFile.h"
#include "MivraForm.h"
#include "RealFormPlatform.h"
#include "RealPlatform.h"
#include "RecordingDialogs.h"
#include "ServedLine.h"

namespace kyrno {
namespace {

// The real window on the real event loop and serial ports, both instruments served in this
// process on pseudo-terminals; the controller's is pulled out in the middle of a trap run.
class ControllerLinkOnPty : public ::testing::Test {
protected:
    ControllerLinkOnPty() {
        detectorLine_.plug();
        controllerLine_.plug();
        settings_.write("Ports", "COM1", detectorLink_);
        settings_.write("Ports", "COM2", controllerLink_);
        settings_.write("Kyrno", "ComPort", "1");
        settings_.write("Kyrno", "UseCal3300", "1");
        settings_.write("CAL3300", "ComPort", "2");
        controller_.setHeatingRate(2.0);  // still heating when the adapter is pulled
        dialogs_.setCloseAfter(milliseconds(100));
    }

    FormPlatform platform() { return realFormPlatform(platform_); }

    // Returns nothing, so a caller that depends on the condition has to check it again afterwards.
    // The condition is tried before the first pause, then about every 50 ms, so a wait can overrun
    // its limit by roughly one step.
    void waitFor(const std::function<bool()>& done, Duration limit) {
        const TimePoint end = runtime_.now() + limit;
        while (!done() && runtime_.now() < end) runtime_.waitFor(milliseconds(50));
    }

    // The order of these members matters: the folder gives the settings path, the platform gives
    // the runtime and dialogs, and the lines take the runtime, the simulators and the links.
    // Destruction runs backwards, so the lines go before the things they were built from.
    QTemporaryDir folder_;
    RealPlatform<RecordingDialogs> platform_{folder_.filePath("config.ini").toStdString()};
    IniFile settings_{platform_.settingsPath()};
    QtRuntime& runtime_ = platform_.runtime;
    RecordingDialogs& dialogs_ = platform_.dialogs;
    DetectorSim detector_;
    Cal3300Sim controller_{runtime_};
    const std::string detectorLink_ = folder_.filePath("detector").toStdString();
    const std::string controllerLink_ = folder_.filePath("controller").toStdString();
    ServedLine detectorLine_{runtime_, detector_, "detector", detectorLink_};
    ServedLine controllerLine_{runtime_, controller_, "controller", controllerLink_};
};

TEST_F(ControllerLinkOnPty, PulledMidRunItIsToldOnceCostsNoCpuAndOpenCommsReconnectsIt) {
    TMivraForm form(platform());
    form.show();
    form.OpenCOM1->trigger();
    ASSERT_TRUE(form.ready());
    detector_.setTrapInserted(true);
    waitFor([&] { return form.sampleIn(); }, seconds(30));
    ASSERT_TRUE(form.sampleIn());
    runtime_.waitFor(seconds(2));
    dialogs_.clear();

    controllerLine_.setPlugged(false);
    runtime_.waitFor(seconds(3));
    const std::vector<std::string> told = {"The serial device " + controllerLink_ +
                                           " is no longer available"};
    EXPECT_EQ(dialogs_.texts(), told);
    EXPECT_EQ(form.Cal33001->Caption(), "ErrC");
    // 30 ms in 3 s is one percent of a core, while a loop spinning on the dead line would use
    // close to 3000 ms.
    const Duration cpuBefore = cpuTime();
    runtime_.waitFor(seconds(3));
    EXPECT_LT(cpuTime() - cpuBefore, milliseconds(30)) << "the lost line keeps the program busy";
    EXPECT_EQ(dialogs_.texts(), told) << "the loss was told again";

    controllerLine_.setPlugged(true);
    detector_.setTrapInserted(false);
    waitFor([&] { return !form.sampleIn(); }, seconds(15));
    dialogs_.clear();
    ASSERT_TRUE(form.OpenCOM1->isEnabled()) << "nothing to reconnect with";
    form.OpenCOM1->trigger();
    EXPECT_TRUE(form.ready()) << ::testing::PrintToString(dialogs_.texts());
    EXPECT_TRUE(dialogs_.texts().empty()) << ::testing::PrintToString(dialogs_.texts());
    // Half a tenth of a degree either way: 40.0 passes, 39.9 or 40.1 does not.
    EXPECT_NEAR(controller_.setPoint(), 40.0, 0.05) << "the heater went back to standby";
    form.FormDestroy();
}

// A silence stops the poll ("ErrC"), so no request is under way when the adapter is pulled: the
// loss is found all the same, and "Open Comms" is there to reconnect.
TEST_F(ControllerLinkOnPty, PulledWhileItsPollIsStoppedItIsFoundLost) {
    TMivraForm form(platform());
    form.show();
    form.OpenCOM1->trigger();
    ASSERT_TRUE(form.ready());
    controller_.setSilent(true);
    waitFor([&] { return form.Cal33001->Caption() == "ErrC"; }, seconds(5));
    ASSERT_EQ(form.Cal33001->Caption(), "ErrC");
    controller_.setSilent(false);
    dialogs_.clear();

    controllerLine_.setPlugged(false);
    // The caption already reads "ErrC" from the silence, so only a new dialog text can show that
    // the loss was found.
    waitFor([&] { return !dialogs_.texts().empty(); }, seconds(3));
    EXPECT_EQ(dialogs_.texts(), (std::vector<std::string>{"The serial device " + controllerLink_ +
                                                          " is no longer available"}));
    EXPECT_TRUE(form.OpenCOM1->isEnabled());
    form.FormDestroy();
}

}  // namespace
}  // namespace kyrno
