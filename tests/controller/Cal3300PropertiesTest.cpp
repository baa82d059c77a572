/*
 * Checks what the panel's properties hold after they are set and what they do to the serial line.
 * Values are read back for limits and stored texts, while baud rate and data bits are judged by
 * how long a request occupies the simulated wire. The RS-485 test builds a second panel with its
 * own port class on the same hub, so that a refusal by the device can be followed from the port up
 * to the caller, both on an open port and while opening one.
 */
#include <algorithm>
#include <cmath>
#include <limits>

#include "ControllerBench.h"
#include "LedDisplay.h"

namespace kyrno::testing {
namespace {

using namespace std::chrono_literals;

using Cal3300Properties = ControllerBench;

// Addresses are held within 1 to 247 and set points within 0 to 475, with NaN taken as 0. A ramp
// rate stops at 9995, so -1, which becomes 65535 as a 16-bit word, ends there too.
TEST_F(Cal3300Properties, LimitWhatTheyMustAndStoreTheRestAsGiven) {
    const struct {
        int given;
        int held;
    } addresses[] = {{0, 1}, {1, 1}, {17, 17}, {247, 247}, {250, 247}, {-3, 1}};
    for (const auto& a : addresses) {
        cal->setAddress(a.given);
        EXPECT_EQ(cal->Address(), a.held) << a.given;
    }

    const struct {
        float given;
        float held;
    } setPoints[] = {{500.0f, 475.0f},
                     {-5.0f, 0.0f},
                     {100.0f, 100.0f},  // below MinSP1, accepted
                     {std::numeric_limits<float>::quiet_NaN(), 0.0f},
                     {450.0f, 450.0f}};
    for (const auto& s : setPoints) {
        cal->setSetPoint(s.given);
        EXPECT_FLOAT_EQ(cal->SetPoint(), s.held) << s.given;
    }

    cal->setRampRate(10000);
    EXPECT_EQ(cal->RampRate(), 9995);
    cal->setRampRate(static_cast<std::uint16_t>(-1));
    EXPECT_EQ(cal->RampRate(), 9995) << "a negative rate read as a 16-bit word";
    cal->setSoakTime(5000);
    EXPECT_EQ(cal->SoakTime(), 5000);
}

TEST_F(Cal3300Properties, ErrorOrdinalsAndDataBitsNamesAreWhatHostsStore) {
    EXPECT_EQ(static_cast<int>(TErrors::Error1), 0);
    EXPECT_EQ(static_cast<int>(TErrors::ErrorH), 6);
    EXPECT_EQ(cal->FDataBitsAsString, "N81");
    cal->setDataBits(TDataBits::O81);
    EXPECT_EQ(cal->FDataBitsAsString, "O81");
    cal->FDataBitsAsString = "e81";
    // The format changes from O81 to E81 here, so the text is rewritten in capitals. Setting the
    // format already in force, or a value that names none, leaves the text alone.
    cal->setDataBits(*dataBitsNamed(cal->FDataBitsAsString));
    EXPECT_EQ(cal->FDataBitsAsString, "E81");
    cal->FDataBitsAsString = "e81";
    cal->setDataBits(TDataBits::E81);
    EXPECT_EQ(cal->FDataBitsAsString, "e81") << "the same format leaves the text as read";
    cal->setDataBits(static_cast<TDataBits>(7));
    EXPECT_EQ(cal->FDataBitsAsString, "e81");
}

// The line settings show in the time a request takes on the wire: 8 bytes of start bit, 8 data
// bits, parity bit if any, and one stop bit.
TEST_F(Cal3300Properties, BaudRateAndDataBitsSetTheLine) {
    // The order of the rows matters: the last one names no rate and is expected at the 4800 set by
    // the row before, though its data bits do take effect and BaudRate() still returns the value
    // given.
    const struct {
        TBaudRate baudRate;
        TDataBits dataBits;
        int bitsPerSecond;
        int bitsPerCharacter;
    } lines[] = {
        {TBaudRate::br1200, TDataBits::N81, 1200, 10},
        {TBaudRate::br19200, TDataBits::E81, 19200, 11},
        {TBaudRate::br4800, TDataBits::O81, 4800, 11},
        {static_cast<TBaudRate>(9), TDataBits::N81, 4800, 10},  // names no rate: port unchanged
    };
    controller.setAnswerDelay(0ms);
    cal->OpenComPort();
    for (const auto& line : lines) {
        cal->setBaudRate(line.baudRate);
        cal->setDataBits(line.dataBits);
        const Duration from = runtime.elapsed();
        cal->ReadTemperature();
        runtime.waitFor(500ms);
        const std::vector<SimPortHub::WireEvent> writes = hub.writesTo(kPort);
        // The poll may add requests during the wait, so only the one sent at the very moment of
        // the call is measured.
        const auto sent = std::find_if(writes.begin(), writes.end(), [from](const auto& write) {
            return write.sentAt.time_since_epoch() == from;
        });
        ASSERT_NE(sent, writes.end());
        // At 1200 baud with N81 this is 80 bits, so 80 s / 1200, about 66.7 ms. With a parity bit
        // it is 88 bits, about 4.6 ms at 19200.
        const Duration expected =
            std::chrono::duration_cast<Duration>(seconds(8 * line.bitsPerCharacter)) /
            line.bitsPerSecond;
        EXPECT_EQ(sent->time - sent->sentAt, expected) << line.bitsPerSecond;
        EXPECT_EQ(cal->BaudRate(), line.baudRate);
    }
}

// A line whose device has no RS-485 direction control, as many adapters have none: the port
// refuses the mode when it opens and when it is switched on an open port.
class PortWithoutRs485 : public SimSerialPort {
public:
    using SimSerialPort::SimSerialPort;

protected:
    void openDevice(int number) override {
        // The refusal comes before the base class opens anything, so a failed open leaves no open
        // device behind.
        refuseRs485();
        SimSerialPort::openDevice(number);
    }
    void applyModemControl() override { refuseRs485(); }

private:
    void refuseRs485() const {
        if (rs485()) {
            throw SerialPortError(SerialPortError::Kind::OpenFailed,
                                  "The serial device SIM2 has no RS-485 direction control");
        }
    }
};

TEST_F(Cal3300Properties, Rs485ModeTheDeviceCannotGiveIsRefusedWithTheReason) {
    ProbedCal3300 onAdapter(
        runtime, [this] { return std::make_unique<PortWithoutRs485>(runtime, hub, dialogs); }, hub);
    onAdapter.setComNumber(kPort);
    onAdapter.OpenComPort();
    // On an open port the refusal must also undo the setting, or the property would claim a mode
    // the line does not have. The read that follows shows that the port still works.
    EXPECT_THROW(onAdapter.setRS485Mode(true), SerialPortError);
    EXPECT_FALSE(onAdapter.RS485Mode());
    onAdapter.ReadSetPoint();
    runtime.waitFor(100ms);
    EXPECT_EQ(onAdapter.findChild<LedDisplay*>("FDisplay")->text(), " 20.0") << "still a line";

    onAdapter.CloseComPort();
    // With the port closed there is no device to refuse the mode, so the setting is accepted and
    // the error comes from OpenComPort, with the port's own text intact.
    onAdapter.setRS485Mode(true);
    try {
        onAdapter.OpenComPort();
        ADD_FAILURE() << "opened without the RS-485 mode it was asked for";
    } catch (const SerialPortError& error) {
        EXPECT_STREQ(error.what(), "The serial device SIM2 has no RS-485 direction control");
    }
    onAdapter.setRS485Mode(false);
    EXPECT_TRUE(onAdapter.OpenComPort());
}

}  // namespace
}  // namespace kyrno::testing
