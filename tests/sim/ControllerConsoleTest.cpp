/*
 * Types commands into the controller's console and checks both the reply text and what the
 * simulated controller then does. run() hands a line to the console, which acts on the controller
 * directly, with no serial line between them. Effects that take time, such as heating, tuning and
 * a stalled heater, are seen by letting virtual time pass. Plugging and unplugging go to a
 * callback given to the console, and the fixture supplies one that keeps a record.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "Cal3300Sim.h"
#include "ControllerConsole.h"
#include "SimRuntime.h"

namespace kyrno {
namespace {

using namespace std::chrono_literals;

constexpr std::uint16_t kSetPoint = 127;
constexpr std::uint16_t kTuneControl = 393;
constexpr std::uint16_t kStartTune = 3;

// The console on a controller in virtual time. Its line control records each request, and the
// third one fails as a pseudo-terminal that cannot be had.
class ControllerConsoleTest : public ::testing::Test {
protected:
    ConsoleReply run(std::string_view command) { return console.execute(command); }

    void setPoint(double degrees) {
        // Registers hold tenths of a degree, so 220.0 is stored as 2200. This sets the register
        // directly and needs no keypad lock. The ASSERT ends this helper, not the test.
        ASSERT_TRUE(controller.setRegister(kSetPoint, static_cast<std::uint16_t>(degrees * 10)));
    }

    SimRuntime runtime;
    Cal3300Sim controller{runtime};
    std::vector<bool> plugRequests;
    // The callback uses plugRequests, so the console is declared after it, and after the
    // controller it works on.
    ControllerConsole console{controller, [this](bool plugged) {
                                  plugRequests.push_back(plugged);
                                  // The request is recorded before the throw, so a failed attempt
                                  // still shows in plugRequests.
                                  if (plugRequests.size() > 2) {
                                      throw std::runtime_error("no pseudo-terminal left");
                                  }
                                  return std::string(plugged ? "plugged" : "unplugged");
                              }};
};

// Two seconds at 50 degrees a second take 20.0 to 120.0, at 0.5 to 21.0, and cooling at 4 takes
// 250.0 to 242.0. The set points are far enough away that the trap is still on the straight part.
// The third command also shows that extra spaces and tabs do not matter.
TEST_F(ControllerConsoleTest, RatesSetHowFastTheTrapMovesTowardsItsSetPoint) {
    // Far from its set point the trap moves in a straight line at the rate typed.
    const struct {
        const char* command;
        double from, to, after2s;
    } cases[] = {
        {"heat 50", 20.0, 220.0, 120.0},
        {"heat 0.5", 20.0, 220.0, 21.0},
        {"  cool\t4  ", 250.0, 40.0, 242.0},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(run(c.command).error) << c.command;
        controller.setTemperature(c.from);
        setPoint(c.to);
        runtime.waitFor(2s);
        EXPECT_NEAR(controller.temperature(), c.after2s, 1e-9) << c.command;
    }
}

TEST_F(ControllerConsoleTest, TemperatureAndTuneTimeTakeEffect) {
    EXPECT_EQ(run("temperature 120.5").text, "controller: temperature 120.5");
    // 120.5 degrees in tenths. No time passes in between, so the trap has not yet begun to move
    // towards its set point.
    EXPECT_EQ(controller.registerValue(28), 1205);

    EXPECT_EQ(run("late 600").text, "controller: late 600");
    EXPECT_EQ(controller.answerDelay(), 600ms);

    EXPECT_EQ(run("tune-time 5").text, "controller: tune-time 5");
    ASSERT_TRUE(controller.setRegister(kTuneControl, kStartTune));
    // 4.9 s is just short of the 5 s typed, and the 0.2 s that follow go just past it.
    runtime.waitFor(4900ms);
    EXPECT_TRUE(controller.tuning());
    runtime.waitFor(200ms);
    EXPECT_FALSE(controller.tuning());
}

// Heating from 20.0 at 10 degrees a second for 10 s gives the 120.0 at which the first stall
// holds. In both cases the ceiling is the lower of the trap temperature and the set point at that
// moment, so a hot trap can still cool to 40.0 but cannot climb again.
TEST_F(ControllerConsoleTest, StalledHeaterNeverReachesAHigherSetPointUntilFreedAgain) {
    // Stalled while heating, and while cooling from a hot trap: either way a later set point
    // above the trap is never reached, the case a heating-time limit exists for.
    const struct {
        const char* what;
        double from, towards, stalledAt;
        const char* reply;
    } cases[] = {
        {"heating", 20.0, 250.0, 120.0, "takes the trap to 120.0 degrees at most"},
        {"cooling", 260.0, 40.0, 40.0, "takes the trap to 40.0 degrees at most"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        controller.setTemperature(c.from);
        setPoint(c.towards);
        runtime.waitFor(10s);
        EXPECT_EQ(run("stall on").text, std::string("controller: stall on, the heater ") + c.reply);
        // Gives the hot trap time to finish cooling to 40.0 before the higher set point arrives.
        runtime.waitFor(60s);
        setPoint(300.0);
        // A free heater would reach 300.0 from 40.0 in about 26 s, so staying put for 120 s is the
        // stall and not slowness.
        runtime.waitFor(120s);
        EXPECT_NEAR(controller.temperature(), c.stalledAt, 0.05);
        // Also leaves the heater free for the next case, since both run on the same controller.
        EXPECT_FALSE(run("stall off").error);
        runtime.waitFor(60s);
        EXPECT_NEAR(controller.temperature(), 300.0, 0.05);
    }
}

TEST_F(ControllerConsoleTest, BadInputIsExplainedAndChangesNothing) {
    // Trap and set point are equal, so the temperature in the status cannot move by itself and any
    // difference comes from a command.
    controller.setTemperature(75.0);
    setPoint(75.0);
    const std::string before = console.status();
    // The bounds are tried just outside, as with 1000.1 and 1001. Numbers must be plain decimals:
    // 1e3 is refused although it would be in range, and so are nan, inf and trailing letters.
    const struct {
        const char* command;
        const char* explanation;
    } cases[] = {
        {"", "needs a command"},
        {"temperature", "degrees from 0 to 1000"},
        {"temperature -1", "degrees from 0 to 1000"},
        {"temperature 1000.1", "degrees from 0 to 1000"},
        {"temperature 12x", "got \"12x\""},
        {"temperature 1e3", "degrees from 0 to 1000"},
        {"temperature nan", "degrees from 0 to 1000"},
        {"temperature inf", "degrees from 0 to 1000"},
        {"temperature 20 30", "degrees from 0 to 1000"},
        {"heat 0", "degrees per second from 0.1 to 1000"},
        {"heat -5", "degrees per second from 0.1 to 1000"},
        {"cool 1001", "degrees per second from 0.1 to 1000"},
        {"tune-time 0", "seconds from 1 to 3600"},
        {"stall", "stall needs on or off"},
        {"stall yes", "stall needs on or off"},
        {"silent", "silent needs on or off"},
        {"noise loud", "noise needs on or off"},
        {"split on off", "split needs on or off"},
        {"address-wrong 2", "address-wrong needs on or off"},
        {"frobnicate", "unknown controller command \"frobnicate\""},
    };
    for (const auto& c : cases) {
        const ConsoleReply reply = run(c.command);
        EXPECT_TRUE(reply.error) << c.command;
        EXPECT_FALSE(reply.quit) << c.command;
        EXPECT_NE(reply.text.find(c.explanation), std::string::npos) << reply.text;
    }
    // The status does not show the rates, so they are checked by their effect: 5 s at 10 degrees a
    // second takes 75.0 to 125.0.
    EXPECT_EQ(console.status(), before);
    // The rates are as before too: the trap heats at 10 degrees per second.
    setPoint(175.0);
    runtime.waitFor(5s);
    EXPECT_NEAR(controller.temperature(), 125.0, 1e-9);
}

TEST_F(ControllerConsoleTest, StatusShowsTheStateAndEachFaultSwitchedOn) {
    EXPECT_EQ(console.status(),
              "controller: temperature 20.0, set point 20.0, keypad unlocked, not tuning, PID band "
              "10 integral 120 derivative 30 cycle 2, heater free, faults none");
    // In the order in which the status lists them, because the whole list is matched below as one
    // string.
    for (const char* fault :
         {"silent", "noise", "exceptions", "address-wrong", "crc-wrong", "split"}) {
        EXPECT_EQ(run(std::string(fault) + " on").text,
                  "controller: " + std::string(fault) + " on");
    }
    // Trap and set point are both 20.0, so the ceiling is 20.0. The stall appears under the heater
    // and not among the faults.
    run("stall on");
    EXPECT_NE(console.status().find("heater stalled at 20.0, faults silent noise exceptions "
                                    "address-wrong crc-wrong split"),
              std::string::npos)
        << console.status();
    run("noise off");
    run("split off");
    EXPECT_NE(console.status().find("faults silent exceptions address-wrong crc-wrong"),
              std::string::npos)
        << console.status();
}

// On success the reply is the text the callback returned. When it throws, the exception's message
// becomes the reply and the error flag is set, so the exception does not leave the console.
TEST_F(ControllerConsoleTest, UnplugAndPlugGoThroughTheLineControlAndItsFailureIsExplained) {
    EXPECT_EQ(run("unplug").text, "unplugged");
    EXPECT_EQ(run("plug").text, "plugged");
    const ConsoleReply failed = run("plug");
    EXPECT_TRUE(failed.error);
    EXPECT_EQ(failed.text, "no pseudo-terminal left");
    EXPECT_EQ(plugRequests, (std::vector<bool>{false, true, true}));

    // Built without a callback, the console has no line to control and answers unplug with an
    // error.
    ControllerConsole fixed(controller);
    EXPECT_TRUE(fixed.execute("unplug").error);
}

}  // namespace
}  // namespace kyrno
