// Controllers at the slow end of what the link allows, and one that never answers: the panel
// sends exactly what a quick controller gets, starts a run for every trap, and leaves the
// operator in charge of a silent one.
#include <gtest/gtest.h>

#include <QFile>
#include <algorithm>

#include "Cal3300.h"
#include "Cal3300Registers.h"
#include "InitialisingDlg.h"
#include "PanelHarness.h"
#include "StatusLight.h"

namespace kyrno::testing {
namespace {

class SlowController : public ::testing::Test {
protected:
    void start(Duration answerDelay) {
        panel.writeConfig(
            "[Kyrno]\r\nComPort=1\r\nUseCal3300=1\r\n[CAL3300]\r\nComPort=2\r\nTime=10\r\n");
        panel.dialogs.setCloseAfter(milliseconds(300));
        panel.controller.setAnswerDelay(answerDelay);
        panel.start();
        panel.form->showMinimized();
        panel.run(seconds(5));
    }
    TMivraForm& form() { return *panel.form; }
    void runUntil(const std::function<bool()>& done, Duration limit) {
        const TimePoint end = panel.runtime.now() + limit;
        while (!done() && panel.runtime.now() < end) panel.run(milliseconds(100));
    }
    // Writes of one register, and keypad locks, the controller heard from the given request on.
    std::vector<std::uint16_t> writesOf(std::uint16_t reg, std::size_t from) const {
        std::vector<std::uint16_t> values;
        const auto& requests = panel.controller.requests();
        for (auto r = requests.begin() + static_cast<std::ptrdiff_t>(from); r != requests.end();
             ++r) {
            if (r->function == 6 && r->number == reg) values.push_back(r->data);
        }
        return values;
    }
    std::size_t locks(std::size_t from) const {
        const std::vector<std::uint16_t> keypad = writesOf(cal3300::kKeypadCommand, from);
        return static_cast<std::size_t>(
            std::count(keypad.begin(), keypad.end(), cal3300::kLockCommand));
    }
    int recordedRuns() const {
        QFile file(panel.folder.filePath("run-records/2031-03-04.csv"));
        if (!file.open(QIODevice::ReadOnly)) return 0;
        return static_cast<int>(file.readAll().count(",run start,"));
    }

    PanelHarness panel;
};

class LateController : public SlowController,
                       public ::testing::WithParamInterface<std::chrono::milliseconds> {};

// An answer 0.6 s or 0.9 s after each request is within the poll period: the set-up sends set
// point 2 once, and each trap run exactly its two locked blocks (set point 1 with its PID set,
// then set point 2 with its), nothing more, whatever the trap waits before it goes in. Every
// insertion starts a run, and each run soaks.
TEST_P(LateController, GetsExactlyTheLockedWritesOfAQuickOne) {
    start(GetParam());
    const std::size_t before = panel.controller.requests().size();
    form().OpenCOM1->trigger();
    ASSERT_TRUE(form().ready()) << "the controller never came ready";
    EXPECT_EQ(writesOf(cal3300::kSetPoint, before), std::vector<std::uint16_t>{400});
    runUntil([] { return false; }, seconds(45));
    EXPECT_EQ(locks(before), 1u) << "idle, the set point goes out once";

    for (int run = 1; run <= 3; ++run) {
        SCOPED_TRACE(run);
        const std::size_t runFrom = panel.controller.requests().size();
        panel.detector.setTrapInserted(true);
        runUntil([&] { return form().pdsLighttHeat->lit(); }, seconds(60));
        ASSERT_TRUE(form().pdsLighttHeat->lit()) << "the trap started no run";
        bool soaked = false;
        runUntil(
            [&] {
                soaked = soaked || form().ApdsLightSTime->lit();
                return form().endOfSeq();
            },
            std::chrono::minutes(10));
        ASSERT_TRUE(form().endOfSeq());
        EXPECT_TRUE(soaked);
        EXPECT_EQ(writesOf(cal3300::kSetPoint, runFrom), (std::vector<std::uint16_t>{4500, 400}));
        EXPECT_EQ(locks(runFrom), 2u);
        panel.detector.setTrapInserted(false);
        runUntil([] { return false; }, seconds(25));
    }
    EXPECT_EQ(recordedRuns(), 3);
}

INSTANTIATE_TEST_SUITE_P(AnswerDelays, LateController,
                         ::testing::Values(std::chrono::milliseconds(600),
                                           std::chrono::milliseconds(900)));

// A controller that never answers from "Open Comms" on: the set-up gives up after its lock
// attempts, and then nothing loops on the line; the window closes at once when asked.
TEST_F(SlowController, SilentFromOpenCommsLeavesTheLineQuietAndTheWindowFree) {
    start(std::chrono::hours(1));  // it hears every request and answers none in time
    const std::size_t before = panel.controller.requests().size();
    form().OpenCOM1->trigger();  // returns once the set-up gave up
    EXPECT_TRUE(form().frmInitialising.isNull());
    const std::size_t afterSetUp = panel.controller.requests().size();
    EXPECT_EQ(locks(before), 16u);
    runUntil([] { return false; }, std::chrono::minutes(1));
    EXPECT_LE(locks(afterSetUp), 16u);
    EXPECT_EQ(locks(afterSetUp), 0u) << "no answer, so no second try";
    EXPECT_TRUE(form().OpenCOM1->isEnabled());

    panel.dialogs.clear();
    bool closed = false;
    QObject::connect(panel.form.get(), &TMivraForm::closed, [&] { closed = true; });
    form().Exit1->trigger();
    runUntil([&] { return closed; }, seconds(10));
    EXPECT_TRUE(closed);
    EXPECT_TRUE(panel.dialogs.texts().empty()) << panel.dialogs.texts().front();
}

// The controller's adapter pulled during a trap run, and plugged in again: the window says the
// heater may still be hot until set point 2 is echoed, and the trap still in is not heated again
// until it has been out.
TEST_F(SlowController, AfterALostLineTheTrapStillInIsNotHeatedAgain) {
    start(milliseconds(10));
    form().OpenCOM1->trigger();
    ASSERT_TRUE(form().ready());
    panel.detector.setTrapInserted(true);
    runUntil([&] { return form().pdsLighttHeat->lit(); }, seconds(60));
    ASSERT_TRUE(form().pdsLighttHeat->lit());
    runUntil([] { return false; }, seconds(20));
    panel.hub.unplug(2);
    runUntil([] { return false; }, seconds(5));
    EXPECT_FALSE(form().pdsLighttHeat->lit());
    EXPECT_TRUE(form().hotHeaterWarning->isVisibleTo(&form()));

    panel.hub.connect(2, panel.controller, "Controller");
    panel.dialogs.clear();
    form().OpenCOM1->trigger();
    ASSERT_TRUE(form().ready());
    EXPECT_FALSE(form().hotHeaterWarning->isVisibleTo(&form())) << "set point 2 was echoed";
    runUntil([] { return false; }, seconds(60));
    EXPECT_FALSE(form().sampleIn()) << "the same trap heated again";
    EXPECT_EQ(recordedRuns(), 1);
    EXPECT_EQ(panel.dialogs.texts(), std::vector<std::string>{"Please remove sample trap"});

    panel.detector.setTrapInserted(false);
    runUntil([] { return false; }, seconds(15));
    panel.detector.setTrapInserted(true);
    runUntil([&] { return form().sampleIn(); }, seconds(60));
    EXPECT_TRUE(form().sampleIn()) << "a trap put in again starts its run";
}

}  // namespace
}  // namespace kyrno::testing
