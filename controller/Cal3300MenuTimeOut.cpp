// The front-panel menu's time-out: the changed set point 1 becomes the one the next heating run
// uses, and a changed ramp rate goes to the controller under the keypad lock.

#include "Cal3300.h"
#include "Cal3300Registers.h"

namespace kyrno {

void TCal3300::MenuTimeOut() {
    endMenu();
    if (FSetPoint != setPoint1) setSetPoint(setPoint1);
    if (!FComPort->isOpen()) return;
    if (tempRampRate == FRampRate && tempRampOn == FRampOn) {
        // The poll resumes as after a locked write, on a temperature read: it repeats the last
        // request, which after a failed command is a keypad write it would not repeat, and it
        // would take the pause, or an "ErrC" before it, for a silence of the controller's.
        ReadTemperature();
        armTrigger(TrigCheck, kPollTicks);
        return;
    }
    WriteRampRate();
}

// Locks the keypad, writes the ramp rate when it changed, unlocks, and reads the temperature
// before the poll resumes. The ramp switch is only recorded: the next heating start sends it.
// The attempts go on from the count the last locked operation left. On failure "ERR5" stays on
// the display with the gauge where it stopped, and the poll stays paused.
void TCal3300::WriteRampRate() {
    // As in every locked write: a menu opened during the waits would time out inside them.
    runLockedOperation([this] {
        showText("LOCK");
        setGauge(10);
        const bool done = underKeypadLock({
            .writes =
                [this] {
                    if (tempRampRate != FRampRate) {
                        tempRampRate = FRampRate;
                        WriteParameter(cal3300::kRampRate, FRampRate, 45, 500, 0);
                    }
                    tempRampOn = FRampOn;
                    Delay(0, 500);
                    setGauge(80);
                },
            .afterUnlock =
                [this] {
                    showText("UNLO");
                    setGauge(85);
                    Delay(0, 200);
                    ReadTemperature();
                    armTrigger(TrigCheck, kPollTicks);
                    setGauge(100);
                },
        });
        if (done) {
            setGauge(0);
        } else {
            showText("ERR5");
            DoError(TErrors::Error5);
        }
    });
}

}  // namespace kyrno
