/*
 * Checks how one console serves both simulated instruments. A line whose first word is controller
 * has that word removed and the rest handed to the controller's console; other instrument commands
 * go to the detector. Both share the status and help output, so the tests look there for text from
 * each side. State builds up from line to line within a test, because one detector and one
 * controller take all the commands.
 */
#include <gtest/gtest.h>

#include <string>

#include "Cal3300Sim.h"
#include "ControllerConsole.h"
#include "DetectorSim.h"
#include "SimConsole.h"
#include "SimRuntime.h"

namespace kyrno {
namespace {

// Both instruments behind one console, as kyrno-sim has them.
class SimConsoleTest : public ::testing::Test {
protected:
    SimRuntime runtime;
    DetectorSim detector;
    Cal3300Sim controller{runtime};
    // Each member is built from ones above it, so the order of declaration must stay: runtime,
    // controller, its console, then the shared console.
    ControllerConsole controllerConsole{controller};
    SimConsole console{detector, controllerConsole};
};

// The two error texts tell which side refused a line: the controller's says "unknown controller
// command", the other plain "unknown command". Spaces before and after the word controller are
// skipped.
TEST_F(SimConsoleTest, LinesStartingWithControllerReachOnlyTheController) {
    const struct {
        const char* line;
        const char* reply;
        bool error;
    } cases[] = {
        {"controller silent on", "controller: silent on", false},
        {"  controller   temperature 99.5", "controller: temperature 99.5", false},
        // The reply says what the instrument is now, not the command again.
        {"argon off", "detector: argon absent", false},
        {"trap in", "detector: trap in", false},
        {"signal 1234", "detector: signal 1234", false},
        {"controller", "controller needs a command (type help)", true},
        // Detector words belong to the detector, and the other way round.
        {"controller argon off", "unknown controller command \"argon\" (type help)", true},
        {"temperature 30", "unknown command \"temperature\" (type help)", true},
    };
    for (const auto& c : cases) {
        const ConsoleReply reply = console.execute(c.line);
        EXPECT_EQ(reply.text, c.reply) << c.line;
        EXPECT_EQ(reply.error, c.error) << c.line;
    }
    // No virtual time passes here, so the trap is still at the temperature typed, and the refused
    // "temperature 30" did not touch it.
    EXPECT_DOUBLE_EQ(controller.temperature(), 99.5);
    EXPECT_FALSE(detector.argon());
    const std::string status = console.execute("status").text;
    EXPECT_NE(status.find("detector: argon absent"), std::string::npos) << status;
    // The silent command went to the controller alone, so the detector still shows silent off
    // while the controller lists silent among its faults.
    EXPECT_NE(status.find("silent off"), std::string::npos) << status;
    // The leading newline checks that the controller's part starts on a line of its own.
    EXPECT_NE(status.find("\ncontroller: temperature 99.5"), std::string::npos) << status;
    EXPECT_NE(status.find("faults silent"), std::string::npos) << status;
}

TEST_F(SimConsoleTest, HelpListsBothInstrumentsCommands) {
    const std::string help = console.execute("help").text;
    for (const char* command : {"argon on|off", "trap in|out", "controller heat <degrees/s>",
                                "controller stall on|off", "controller unplug"}) {
        EXPECT_NE(help.find(command), std::string::npos) << command;
    }
}

}  // namespace
}  // namespace kyrno
