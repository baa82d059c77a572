// The keypad lock shared by every change of the controller's settings: each operation, its lock
// or its unlock refused every time, gives up after 16 attempts with its own error, display and
// gauge, and gives the keys back.
#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "FrontPanelBench.h"
#include "ParamName.h"

namespace kyrno::testing {
namespace {

using namespace std::chrono_literals;
using Steps = std::vector<int>;

enum class Refused { Lock, Unlock };

class KeypadLock;

struct LockCase {
    std::string name;
    void (KeypadLock::*run)();
    Refused refused;
    const char* error;
    const char* display;
    Steps gauge;
};

void PrintTo(const LockCase& c, std::ostream* out) {
    *out << c.name;
}

class KeypadLock : public FrontPanelBench, public ::testing::WithParamInterface<LockCase> {
public:
    // The operations, reached as the host and the operator reach them.
    void writeSetPoint() { cal->WriteSetPoint(4500); }
    void setParameters() { cal->SetParameters(); }
    void changeRampRate() {
        openOn(SPRR);
        click(up());
        runtime.waitFor(11s);  // the menu's time-out writes the rate
    }

protected:
    long countFrames(Duration from, const std::string& text) const {
        const std::vector<std::string> frames = frameTextsSince(from);
        return std::count(frames.begin(), frames.end(), text);
    }
};

TEST_P(KeypadLock, GivesUpAfterSixteenRefusedAttempts) {
    const LockCase& c = GetParam();
    openAndRead();
    if (c.refused == Refused::Lock) {
        controller.setExceptionReplies(true);
    } else {
        controller.setRequestObserver([this](const Cal3300Sim::Request& request) {
            if (request.function == 6 && request.number == 768 && request.data == 6) {
                controller.setExceptionReplies(true);
            }
        });
    }
    const Duration start = runtime.elapsed();
    (this->*c.run)();
    runtime.waitFor(1s);

    const bool lockRefused = c.refused == Refused::Lock;
    EXPECT_EQ(countFrames(start, "768=5"), lockRefused ? 16 : 1);
    EXPECT_EQ(countFrames(start, "768=6"), lockRefused ? 0 : 16);
    EXPECT_EQ(eventNames(), std::vector<std::string>{c.error});
    EXPECT_EQ(displayText(), c.display);
    EXPECT_EQ(gaugeStepsSince(start), c.gauge);
    EXPECT_TRUE(selectEnabled());
    EXPECT_EQ(cal->retryCounter, 16);
}

const Steps kLevels = {10, 15, 20, 25, 30, 35, 40, 50, 55, 60, 70, 75, 80};

const LockCase kCases[] = {
    {"set point, lock", &KeypadLock::writeSetPoint, Refused::Lock, "Error1", "ERR1", {10, 0}},
    {"set point, unlock",
     &KeypadLock::writeSetPoint,
     Refused::Unlock,
     "Error1",
     "ERR1",
     {10, 35, 65, 0}},
    {"configuration, lock", &KeypadLock::setParameters, Refused::Lock, "Error3", "ERR3", {10, 0}},
    {"configuration, unlock", &KeypadLock::setParameters, Refused::Unlock, "Error3", "ERR3",
     [] {
         Steps steps = kLevels;
         steps.push_back(0);
         return steps;
     }()},
    // A ramp rate that failed leaves the gauge where it stopped.
    {"ramp rate, lock", &KeypadLock::changeRampRate, Refused::Lock, "Error5", "ERR5", {10}},
    {"ramp rate, unlock",
     &KeypadLock::changeRampRate,
     Refused::Unlock,
     "Error5",
     "ERR5",
     {10, 45, 80}},
};

INSTANTIATE_TEST_SUITE_P(EachOperation, KeypadLock, ::testing::ValuesIn(kCases), ParamName());

}  // namespace
}  // namespace kyrno::testing
