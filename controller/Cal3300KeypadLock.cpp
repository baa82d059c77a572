// The keypad lock every change of the controller's settings is made under: the handshakes, the
// retries of the lock and the unlock, and the keys the operation holds while it waits.

#include "Cal3300.h"
#include "Cal3300Registers.h"

namespace kyrno {

namespace {
// The lock, and after it the unlock, are each tried this many times in a row at most.
constexpr int kLockAttempts = 16;
}  // namespace

// Two writes, a second apart; the controller's echo of each is the acknowledgement.
bool TCal3300::Handshake(std::uint16_t command, std::uint16_t confirmRegister) {
    WriteParameter(cal3300::kKeypadCommand, command, -1, 0, 1);
    if (!SecurityAck) return false;
    SecurityAck = false;
    WriteParameter(confirmRegister, 0, -1, 0, 1);
    if (!SecurityAck) return false;
    SecurityAck = false;
    return true;
}

bool TCal3300::LockKeypad() {
    return Handshake(cal3300::kLockCommand, cal3300::kLockConfirm);
}

bool TCal3300::UnlockKeypad() {
    return Handshake(cal3300::kUnlockCommand, cal3300::kUnlockConfirm);
}

// The attempts go on from the count the last locked operation left, so that after one that
// failed a single failed lock ends the next. Once locked, the writes are made once; the unlock
// is then tried on its own, and failing that the operation fails: the lock is not taken again.
bool TCal3300::underKeypadLock(const KeypadLockSteps& steps) {
    bool unlocked = false;
    do {
        if (!LockKeypad()) {
            ++retryCounter;
            continue;
        }
        retryCounter = 0;
        steps.writes();
        while (retryCounter < kLockAttempts && !unlocked) {
            if (steps.beforeUnlock) steps.beforeUnlock();
            if (!UnlockKeypad()) {
                ++retryCounter;
                continue;
            }
            retryCounter = 0;
            unlocked = true;
            steps.afterUnlock();
        }
    } while (retryCounter < kLockAttempts && !unlocked);
    return unlocked;
}

// The operation holds the front panel's keys while it waits, so that no menu opens and times
// out inside it; they come back when it ends, with the gauge emptied when it ends by an error
// (a device unplugged half-way). One superseded leaves both to the newer operation.
void TCal3300::runLockedOperation(const std::function<void()>& operation) {
    const LockedOperation locked(*this);
    enableSelect(false);
    try {
        operation();
    } catch (const LockedOperationSuperseded&) {
        return;
    } catch (...) {
        setGauge(0);
        enableSelect(true);
        throw;
    }
    enableSelect(true);
}

}  // namespace kyrno
