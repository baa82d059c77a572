#include <gtest/gtest.h>

#include <QLabel>
#include <memory>

#include "Cal3300.h"
#include "RealPanelRig.h"

namespace kyrno {
namespace {

// One whole trap run, with the heater quick and the soak 2 s, takes about 80 s of real time: the
// three locked writes wait their 7 s each, and the trap must be seen by four status replies of
// the 9.9 s poll.
TEST(TrapRunOnPty, AWholeRunThroughTheProgramsOwnMenuActions) {
    RealPanelRig rig(KYRNO_SIM, 2);
    const std::unique_ptr<TMivraForm> started = rig.startPresent();
    ASSERT_NE(started, nullptr) << "kyrno-sim did not come up";
    TMivraForm& form = *started;

    form.OpenCOM1->trigger();
    ASSERT_TRUE(form.ready()) << ::testing::PrintToString(rig.dialogs.texts());
    rig.sim->type("trap in");
    rig.waitFor([&] { return form.sampleIn(); }, seconds(30));
    ASSERT_TRUE(form.sampleIn()) << "no run started";
    rig.waitFor([&] { return form.endOfSeq(); }, seconds(60));
    ASSERT_TRUE(form.endOfSeq()) << "the run did not end";
    rig.runtime.waitFor(milliseconds(300));
    EXPECT_EQ(rig.dialogs.texts(), std::vector<std::string>{"Please remove sample trap"});

    std::vector<std::string> runCommands;
    for (const std::string& command : rig.sim->received("detector")) {
        if (command.rfind("!H", 0) == 0) runCommands.push_back(command);
    }
    EXPECT_EQ(runCommands,
              (std::vector<std::string>{"!H30", "!HE9", "!H0L", "!H0C", "!H2L", "!H30"}));

    // Each set point goes to the heater between a keypad lock and an unlock.
    std::vector<std::string> setPoints;
    bool locked = false;
    for (const std::string& request : rig.sim->received("controller")) {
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

// A controller that answers every request 0.6 s after it, within its poll period, on the real
// ports: the set-up, 20 s idle and a whole trap run send it exactly three keypad-locked blocks,
// set point 2, set point 1 and set point 2, and nothing is written twice. (Missing the late
// echoes, the panel wrote set point 2 again every few seconds; the scenario tests idle 45 s.)
TEST(TrapRunOnPty, ALateControllerGetsExactlyTheThreeLockedBlocks) {
    RealPanelRig rig(KYRNO_SIM, 2);
    const std::unique_ptr<TMivraForm> started = rig.startPresent();
    ASSERT_NE(started, nullptr) << "kyrno-sim did not come up";
    TMivraForm& form = *started;
    rig.sim->type("controller late 600");

    form.OpenCOM1->trigger();
    ASSERT_TRUE(form.ready()) << ::testing::PrintToString(rig.dialogs.texts());
    rig.runtime.waitFor(seconds(20));
    rig.sim->type("trap in");
    rig.waitFor([&] { return form.sampleIn(); }, seconds(30));
    ASSERT_TRUE(form.sampleIn()) << "no run started";
    rig.waitFor([&] { return form.endOfSeq(); }, seconds(90));
    ASSERT_TRUE(form.endOfSeq()) << "the run did not end";

    int locks = 0;
    std::vector<std::string> setPoints;
    for (const std::string& request : rig.sim->received("controller")) {
        if (request == "write 768 = 5") ++locks;
        if (request.rfind("write 127 = ", 0) == 0) setPoints.push_back(request.substr(12));
    }
    EXPECT_EQ(locks, 3);
    EXPECT_EQ(setPoints, (std::vector<std::string>{"400", "4500", "400"}));
    form.FormDestroy();
}

}  // namespace
}  // namespace kyrno
