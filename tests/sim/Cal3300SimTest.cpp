/*
 * Drives a simulated temperature controller over a simulated serial line in virtual time and
 * checks its replies, keypad lock, heating, tuning and faults. The ControllerLine fixture sends
 * request bytes and lets one poll period pass; meanwhile its data handler logs the incoming bytes,
 * feeds them to the reply assembler and keeps the receipts as words. Tests then compare raw bytes,
 * receipts or the controller's own state. Writes over the line to the set point, the tuning
 * register or a coil are accepted once the keypad is locked, so tests that need them call
 * lockKeypad() first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Cal3300Sim.h"
#include "HexBytes.h"
#include "ModbusRtu.h"
#include "RecordingDialogs.h"
#include "SimPortHub.h"
#include "SimRuntime.h"
#include "SimSerialPort.h"

namespace kyrno {
namespace {

using namespace std::chrono_literals;
using modbus::readRegisterRequest;
using modbus::ReplyStatus;
using modbus::writeCoilOnRequest;
using modbus::writeRegisterRequest;

// The temperature and set-point registers hold tenths of a degree, so 450.0 degrees travels as
// 4500.
constexpr std::uint16_t kTemperature = 28;
constexpr std::uint16_t kSetPoint = 127;
constexpr std::uint16_t kTuneControl = 393;
constexpr std::uint16_t kKeypadCommand = 768;
constexpr std::uint16_t kLockConfirm = 5376;
constexpr std::uint16_t kUnlockConfirm = 5632;
// In the order band, integral, derivative, cycle time; the tuning test pairs these with its
// expected values by index.
constexpr std::uint16_t kPidRegisters[] = {133, 395, 396, 397};

// A receipt in words, so that a failed comparison reads well.
std::string describe(const modbus::Receipt& receipt) {
    // Ok and Exception carry a number that tests match exactly; for the other two failures the
    // status is all that is told.
    switch (receipt.status) {
        case ReplyStatus::Ok:
            return "Ok " + std::to_string(receipt.value);
        case ReplyStatus::BadCrc:
            return "BadCrc";
        case ReplyStatus::WrongAddress:
            return "WrongAddress";
        case ReplyStatus::Exception:
            return "Exception " + std::to_string(receipt.exceptionCode);
    }
    return "?";
}

// The controller on port 2 of the simulated machine, and the host's end of its line, open, as
// the front panel holds it: every data event is read at once and its bytes go through the
// panel's reply assembly. Members are destroyed port first, so the controller is never left
// attached to a dead port.
class ControllerLine : public ::testing::Test {
protected:
    static constexpr int kPort = 2;
    // The panel polls once per 18 ticks; the controller answers within that.
    static constexpr Duration kPollPeriod = ticks(18);

    // The controller is on the hub and the handler is installed before the port opens, so the
    // first data event already finds both in place.
    ControllerLine() {
        hub.connect(kPort, controller, "CAL 3300");
        port.setLineSettings(Cal3300Sim::lineSettings());
        port.setPortNumber(kPort);
        port.onDataAvailable([this](int count) {
            std::string bytes;
            for (int i = 0; i < count; ++i) bytes.push_back(static_cast<char>(port.readByte()));
            // Keeps the arrival time of each data event, which the joined bytes in received cannot
            // show; the split-reply test measures the gap from it.
            pieces.push_back({runtime.elapsed(), bytes});
            received += bytes;
            // One event may complete no reply, one or several. The assembler keeps an unfinished
            // reply between events, so a reply in two pieces still gives one receipt.
            for (const modbus::Receipt& receipt : assembler.feed(bytes)) {
                receipts.push_back(describe(receipt));
                if (receipt.ok()) lastValue = receipt.value;
            }
        });
        port.open();
    }

    // Sends the bytes and waits one poll period; returns the receipts of that period.
    std::vector<std::string> exchange(std::string_view bytes) {
        // Drops what earlier exchanges left, but not pieces or lastValue, nor the bytes the
        // assembler still holds. A caller that needs those fresh has to reset them itself.
        receipts.clear();
        received.clear();
        port.write(bytes);
        // The whole period passes even when the reply comes early, so each exchange moves virtual
        // time on by 18 ticks, and the trap and a running tune move on with it.
        runtime.waitFor(kPollPeriod);
        return receipts;
    }
    std::vector<std::string> exchange(const modbus::RequestFrame& request) {
        return exchange(modbus::wireBytes(request));
    }

    // The register's value, read over the line; nothing when no good reply came.
    std::optional<std::uint16_t> read(std::uint16_t number) {
        // Without this reset, a read answered by an exception or a bad CRC would hand back the
        // value of an earlier exchange.
        lastValue.reset();
        const std::vector<std::string> got = exchange(readRegisterRequest(1, number));
        // Exactly one receipt counts as a clean answer. Silence gives none, and noise ahead of a
        // good reply gives two; both return nothing.
        if (got.size() != 1) return std::nullopt;
        return lastValue;
    }

    // Locking takes two writes in order: 5 to the command register, then 0 to the confirm
    // register. The size checks would also pass on an exception reply, so the last assertion is
    // what proves the lock. A failed ASSERT leaves this helper but not the test that called it.
    void lockKeypad() {
        ASSERT_EQ(exchange(writeRegisterRequest(1, kKeypadCommand, 5)).size(), 1u);
        ASSERT_EQ(exchange(writeRegisterRequest(1, kLockConfirm, 0)).size(), 1u);
        ASSERT_TRUE(controller.keypadLocked());
    }

    struct Piece {
        Duration at;
        std::string bytes;
    };

    SimRuntime runtime;
    SimPortHub hub;
    RecordingDialogs dialogs{runtime};
    Cal3300Sim controller{runtime};
    // Built from the runtime, hub and dialogs, so it must stay declared after them; the same order
    // makes it go before them on destruction.
    SimSerialPort port{runtime, hub, dialogs};
    // Expects replies from address 1, the address the tests put in their requests; a reply from
    // another address becomes a WrongAddress receipt.
    modbus::ReplyAssembler assembler{1};
    std::vector<std::string> receipts;
    std::optional<std::uint16_t> lastValue;
    std::string received;
    std::vector<Piece> pieces;
};

// The steps run in order on one controller, and later ones depend on the lock and set point left
// by earlier ones. Values go high byte first: 40.0 degrees is 400, or 01 90, and 450.0 is 4500, or
// 11 94. A refused write answers 86, which is function 06 with the top bit set, and then code 01.
TEST_F(ControllerLine, AnswersTheLinksFramesByteForByte) {
    // Set directly on the controller, which works with the keypad unlocked. With set point and
    // temperature both at 40.0 the trap has nowhere to drift before it is read.
    controller.setRegister(kSetPoint, 400);
    controller.setTemperature(40.0);
    const struct {
        const char* what;
        const char* request;
        const char* reply;
    } steps[] = {
        {"temperature 40.0", "01 03 00 1C 00 01 45 CC", "01 03 02 01 90 B9 B8"},
        {"set point while unlocked", "01 06 00 7F 11 94 B5 ED", "01 86 01 83 A0"},
        {"lock, first step", "01 06 03 00 00 05 49 8D", "01 06 03 00 00 05 49 8D"},
        {"lock, second step", "01 06 15 00 00 00 8D C6", "01 06 15 00 00 00 8D C6"},
        {"set point 450.0", "01 06 00 7F 11 94 B5 ED", "01 06 00 7F 11 94 B5 ED"},
        {"set point read", "01 03 00 7F 00 01 B5 D2", "01 03 02 11 94 B5 BB"},
        {"coil 42 on", "01 05 00 2A FF 00 AD F2", "01 05 00 2A FF 00 AD F2"},
        {"unlock, first step", "01 06 03 00 00 06 09 8C", "01 06 03 00 00 06 09 8C"},
        {"unlock, second step", "01 06 16 00 00 00 8D 82", "01 06 16 00 00 00 8D 82"},
        {"set point 40.0 after unlock", "01 06 00 7F 01 90 B9 EE", "01 86 01 83 A0"},
    };
    for (const auto& step : steps) {
        exchange(hexBytes(step.request));
        EXPECT_EQ(modbus::DisplayAsHex(received), modbus::DisplayAsHex(hexBytes(step.reply)))
            << step.what;
    }
    // The write of 40.0 after the unlock was refused, so the value written while locked still
    // stands.
    EXPECT_EQ(controller.setPoint(), 450.0);
    EXPECT_TRUE(controller.coilOn(42));
}

// The confirm register answers Ok even when it changes nothing, so lockedAfter is what tells
// whether a step took effect. A read between the two steps leaves the sequence alive, while
// another write cancels it and both steps must be sent again. The Ok number of a write comes from
// the place where a read reply has its data, the fourth and fifth bytes. Writing 1000 (03 E8) to
// register 127 (00 7F) therefore gives 7F 03, or 32515, and 1200 (04 B0) gives 32516.
TEST_F(ControllerLine, TakesWritesOnlyBetweenTheTwoStepsOfLockAndOfUnlock) {
    const struct {
        const char* what;
        modbus::RequestFrame request;
        const char* receipt;
        bool lockedAfter;
    } steps[] = {
        {"second step alone", writeRegisterRequest(1, kLockConfirm, 0), "Ok 0", false},
        {"write", writeRegisterRequest(1, kSetPoint, 1000), "Exception 1", false},
        {"first step", writeRegisterRequest(1, kKeypadCommand, 5), "Ok 0", false},
        {"a read between the steps", readRegisterRequest(1, kTemperature), "Ok 200", false},
        {"second step", writeRegisterRequest(1, kLockConfirm, 0), "Ok 0", true},
        {"write", writeRegisterRequest(1, kSetPoint, 1000), "Ok 32515", true},
        {"unlock first step", writeRegisterRequest(1, kKeypadCommand, 6), "Ok 0", true},
        {"another write between", writeRegisterRequest(1, kSetPoint, 1200), "Ok 32516", true},
        {"unlock second step", writeRegisterRequest(1, kUnlockConfirm, 0), "Ok 0", true},
        {"first step", writeRegisterRequest(1, kKeypadCommand, 6), "Ok 0", true},
        {"second step", writeRegisterRequest(1, kUnlockConfirm, 0), "Ok 0", false},
        {"write", writeRegisterRequest(1, kSetPoint, 400), "Exception 1", false},
        {"coil write", writeCoilOnRequest(1, 42), "Exception 1", false},
    };
    for (const auto& step : steps) {
        EXPECT_EQ(exchange(step.request), std::vector<std::string>{step.receipt}) << step.what;
        EXPECT_EQ(controller.keypadLocked(), step.lockedAfter) << step.what;
    }
    // 1200 was the last write accepted under the lock; the later 400 and the coil write came after
    // the unlock and left no trace.
    EXPECT_EQ(controller.setPoint(), 120.0);
    EXPECT_FALSE(controller.coilOn(42));
}

TEST_F(ControllerLine, RefusesWhatItCannotDoWithTheReasonsCode) {
    // Unlocked, the set-point and coil writes are refused with code 1 whatever they hold, which
    // would hide the codes checked here: 1 for the function, 2 for the register or coil, 3 for the
    // value or count.
    lockKeypad();
    const struct {
        const char* what;
        modbus::RequestFrame request;
        std::uint8_t code;
    } cases[] = {
        {"read of two registers", modbus::buildRequest(1, 3, kTemperature, 2), 3},
        {"read of a register it lacks", readRegisterRequest(1, 1000), 2},
        {"a function it lacks", modbus::buildRequest(1, 4, kTemperature, 1), 1},
        {"write to the temperature", writeRegisterRequest(1, kTemperature, 5), 2},
        {"write to a register it lacks", writeRegisterRequest(1, 1000, 5), 2},
        {"tune command it does not know", writeRegisterRequest(1, kTuneControl, 7), 3},
        {"keypad command it does not know", writeRegisterRequest(1, kKeypadCommand, 9), 3},
        {"coil it lacks", writeCoilOnRequest(1, 43), 2},
        {"coil state that is neither on nor off", modbus::buildRequest(1, 5, 42, 0x1234), 3},
    };
    for (const auto& c : cases) {
        exchange(c.request);
        // Address, function with the exception bit, code, CRC.
        std::string expected{1, static_cast<char>(c.request[1] | 0x80), static_cast<char>(c.code)};
        // The CRC covers the three bytes before it and goes on the wire low byte first, unlike
        // register values.
        const std::uint16_t crc = modbus::ModbusCRC(expected);
        expected += {static_cast<char>(crc & 0xFF), static_cast<char>(crc >> 8)};
        EXPECT_EQ(modbus::DisplayAsHex(received), modbus::DisplayAsHex(expected)) << c.what;
    }
}

TEST_F(ControllerLine, AnswersOnlyWholeRequestsForItsAddressWhateverCameBefore) {
    const std::string read = std::string(modbus::wireBytes(readRegisterRequest(1, kTemperature)));
    std::string badCrc = read;
    // One flipped bit in the last byte spoils the CRC and leaves the rest of the request as it
    // was.
    badCrc.back() ^= 0x01;

    EXPECT_TRUE(exchange(modbus::wireBytes(readRegisterRequest(2, kTemperature))).empty());
    EXPECT_TRUE(exchange(badCrc).empty());
    // Neither the request for address 2 nor the damaged one is recorded, so the count at the end
    // starts from zero.
    EXPECT_TRUE(controller.requests().empty());

    // The stray bytes hold 01 03 00, a plausible start of a request. The controller must give up
    // on that start and find the real one a few bytes later.
    EXPECT_EQ(exchange(hexBytes("FF 01 03 00") + read), std::vector<std::string>{"Ok 200"});
    EXPECT_EQ(exchange(badCrc + read), std::vector<std::string>{"Ok 200"});

    // A request whose bytes come apart on the way is answered once it is whole.
    EXPECT_TRUE(exchange(read.substr(0, 3)).empty());
    EXPECT_EQ(exchange(read.substr(3)), std::vector<std::string>{"Ok 200"});
    // The one after stray bytes, the one after a damaged request, and the one sent in two parts,
    // which counts once.
    EXPECT_EQ(controller.requests().size(), 3u);
}

// Adds helpers that watch the temperature over the line as virtual time passes. Values are in
// tenths of a degree, as the register holds them.
class TrapTemperature : public ControllerLine {
protected:
    // The temperature read every poll period for the given time.
    std::vector<std::uint16_t> poll(Duration length) {
        std::vector<std::uint16_t> readings;
        // Each read moves the clock on by a poll period, which is what ends this loop; the last
        // read may finish a little past the end.
        const TimePoint end = runtime.now() + length;
        while (runtime.now() < end) {
            const std::optional<std::uint16_t> value = read(kTemperature);
            EXPECT_TRUE(value.has_value());
            if (value) readings.push_back(*value);
        }
        return readings;
    }

    // How far the temperature read moves, in tenths, between two reads the time apart.
    int change(Duration length) {
        // Taken before the first read, so the poll period that read uses is part of the span and
        // the two requests leave exactly the given time apart. The time must be at least one poll
        // period.
        const TimePoint start = runtime.now();
        const std::optional<std::uint16_t> first = read(kTemperature);
        runtime.waitUntil(start + length);
        const std::optional<std::uint16_t> second = read(kTemperature);
        EXPECT_TRUE(first && second);
        // The unsigned values are promoted to int before the subtraction, so a fall from 3000 to
        // 2000 gives -1000 and does not wrap. A missing read has already failed the expectation
        // above.
        return first && second ? *second - *first : 0;
    }
};

// A rise of 20 s at 10 degrees a second is 200 degrees, or 2000 tenths; the tolerance of 2 allows
// for rounding and timing. From 20.0 to 450.0 takes about 43 s at that rate, so the 20 s measured
// and the 60 s polled leave time to settle. The fall takes longer at 5 degrees a second, hence 90
// s of polling.
TEST_F(TrapTemperature, RisesToAHigherSetPointAndFallsToALowerOneAtTheirRates) {
    controller.setHeatingRate(10.0);
    controller.setCoolingRate(5.0);
    lockKeypad();
    exchange(writeRegisterRequest(1, kSetPoint, 4500));

    // Far from the set point the trap moves in a straight line at the rate.
    EXPECT_NEAR(change(20s), 2000, 2) << "20 s at 10 degrees a second";

    std::vector<std::uint16_t> rise = poll(60s);
    EXPECT_TRUE(std::is_sorted(rise.begin(), rise.end()));
    EXPECT_EQ(rise.back(), 4500) << "reaches the set point within a minute";
    EXPECT_EQ(*std::max_element(rise.begin(), rise.end()), 4500) << "and does not overshoot";

    exchange(writeRegisterRequest(1, kSetPoint, 400));
    EXPECT_NEAR(change(20s), -1000, 2) << "20 s at 5 degrees a second";

    std::vector<std::uint16_t> fall = poll(90s);
    // Sorted when read backwards means the temperature never rose on the way down; equal
    // neighbours are allowed.
    EXPECT_TRUE(std::is_sorted(fall.rbegin(), fall.rend()));
    EXPECT_EQ(fall.back(), 400);
    EXPECT_EQ(*std::min_element(fall.begin(), fall.end()), 400);
}

TEST_F(TrapTemperature, AWeakHeaterStopsShortOfTheSetPoint) {
    controller.setHeaterLimit(300.0);
    lockKeypad();
    exchange(writeRegisterRequest(1, kSetPoint, 4500));
    // Long enough to be sure the trap has settled at the limit and is not still climbing. The set
    // point read afterwards shows that the limit does not alter what was asked for.
    runtime.waitFor(10min);
    EXPECT_EQ(read(kTemperature), 3000);
    EXPECT_EQ(read(kSetPoint), 4500);
}

TEST_F(ControllerLine, AutoTuneEndsAfterItsTimeWithNewPidValues) {
    const Cal3300Sim::PidValues before = controller.pid();
    // Band, integral, derivative and cycle time, all different from one another, so that two
    // swapped registers would show.
    const Cal3300Sim::PidValues tuned{21, 222, 55, 3};
    controller.setTuneDuration(60s);
    controller.setTunedValues(tuned);
    lockKeypad();

    exchange(writeRegisterRequest(1, kTuneControl, 3));
    // Taken after the exchange, when the tune may already be up to one poll period old. The checks
    // at 58 s and 61 s stand clear of the 60 s mark for that reason.
    const TimePoint started = runtime.now();
    EXPECT_EQ(read(kTuneControl), 3);
    runtime.waitUntil(started + 58s);
    EXPECT_EQ(read(kTuneControl), 3) << "still tuning";
    EXPECT_EQ(read(kPidRegisters[0]), before.band);
    runtime.waitUntil(started + 61s);
    EXPECT_EQ(read(kTuneControl), 0);
    const std::uint16_t expected[] = {tuned.band, tuned.integral, tuned.derivative,
                                      tuned.cycleTime};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(read(kPidRegisters[i]), expected[i]) << i;
}

TEST_F(ControllerLine, ATuneStoppedByItsCommandKeepsTheOldPidValues) {
    const Cal3300Sim::PidValues before = controller.pid();
    controller.setTuneDuration(60s);
    controller.setTunedValues({21, 222, 55, 3});
    lockKeypad();
    exchange(writeRegisterRequest(1, kTuneControl, 3));
    runtime.waitFor(10s);
    exchange(writeRegisterRequest(1, kTuneControl, 0));
    EXPECT_EQ(read(kTuneControl), 0);
    // Runs well past the 60 s the tune would have taken, so a completion still pending after the
    // stop would show up as changed values.
    runtime.waitFor(2min);
    EXPECT_EQ(controller.pid(), before);
}

struct FaultCase {
    std::string name;
    std::function<void(Cal3300Sim&)> fault;
    // What the panel makes of a temperature read, and then of a set-point write.
    std::vector<std::string> readReceipts;
    std::vector<std::string> writeReceipts;
    // Whether the set point really changed, whatever the reply looked like.
    bool writeCarriedOut;
};

// GoogleTest finds this through the namespace of FaultCase and prints the name; otherwise a
// failure would show the raw bytes of the struct.
void PrintTo(const FaultCase& c, std::ostream* out) {
    *out << c.name;
}

class ControllerFault : public ControllerLine, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(ControllerFault, ShowsOnTheLineAsThePanelSeesIt) {
    const FaultCase& c = GetParam();
    lockKeypad();
    // Switched on after the lock, because lockKeypad() needs good replies.
    c.fault(controller);
    EXPECT_EQ(exchange(readRegisterRequest(1, kTemperature)), c.readReceipts);
    EXPECT_EQ(exchange(writeRegisterRequest(1, kSetPoint, 1000)), c.writeReceipts);
    // A write of 1000 makes 100.0 degrees; 20.0 is the set point the controller starts with.
    EXPECT_EQ(controller.setPoint(), c.writeCarriedOut ? 100.0 : 20.0);
}

// With a wrong address or a corrupt CRC the write is carried out although the panel sees a bad
// reply, so a failed receipt does not prove that nothing changed. The noise bytes contain 01 06
// 00, which looks like the start of a reply and costs one BadCrc before the real reply is found.
// The last argument names the cases; GoogleTest needs those names unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, ControllerFault,
    ::testing::Values(FaultCase{"None", [](Cal3300Sim&) {}, {"Ok 200"}, {"Ok 32515"}, true},
                      FaultCase{"Silent", [](Cal3300Sim& c) { c.setSilent(true); }, {}, {}, false},
                      FaultCase{"NoiseAheadOfReplies",
                                [](Cal3300Sim& c) { c.setNoise(hexBytes("FF 00 01 06 00")); },
                                {"BadCrc", "Ok 200"},
                                {"BadCrc", "Ok 32515"},
                                true},
                      FaultCase{"ExceptionReplies",
                                [](Cal3300Sim& c) { c.setExceptionReplies(true); },
                                {"Exception 4"},
                                {"Exception 4"},
                                false},
                      FaultCase{"WrongAddress",
                                [](Cal3300Sim& c) { c.setWrongAddress(true); },
                                {"WrongAddress"},
                                {"WrongAddress"},
                                true},
                      FaultCase{"CorruptCrc",
                                [](Cal3300Sim& c) { c.setCorruptCrc(true); },
                                {"BadCrc"},
                                {"BadCrc"},
                                true},
                      FaultCase{"SplitReplies",
                                [](Cal3300Sim& c) { c.setSplitReplies(7, 300ms); },
                                {"Ok 200"},
                                {"Ok 32515"},
                                true}),
    [](const auto& info) { return info.param.name; });

TEST_F(ControllerLine, ASplitReplyComesInTwoPiecesTheGapApartAndIsTakenWhole) {
    // Larger than the 8-byte reply, so that the split after 7 bytes comes from the controller and
    // not from the port cutting up the data.
    port.setPieceSize(16);
    lockKeypad();
    controller.setSplitReplies(7, 300ms);
    // exchange() does not clear pieces, and locking the keypad has just added some.
    pieces.clear();
    EXPECT_EQ(exchange(writeRegisterRequest(1, kSetPoint, 1000)),
              std::vector<std::string>{"Ok 32515"});
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0].bytes.size(), 7u);
    EXPECT_EQ(pieces[1].bytes.size(), 1u);
    // The tail leaves 300 ms after the head started, and the head took 7 characters to arrive.
    const Duration character = std::chrono::duration_cast<Duration>(10s) / 9600;
    // The head is complete 7 characters after it starts, and the tail 300 ms and 1 character after
    // the same start. The events are therefore 300 ms less 6 characters apart, about 293.75 ms.
    EXPECT_NEAR(Duration(pieces[1].at - pieces[0].at).count(),
                Duration(300ms - 6 * character).count(), 100);
}

}  // namespace
}  // namespace kyrno
