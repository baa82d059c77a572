/*
 * Sets up the controller component and holds its settings, and passes its events to the host. The
 * constructor builds the panel first, then configures the serial port and hooks its callbacks to
 * the link's handlers. Each line setter records the value in a field and hands it to the port or
 * the reply assembler, while the heating setters change only fields that later commands read. The
 * Do methods call the host's handler if one is set, and some then start the idle countdown or
 * recolour the display.
 */
#include "Cal3300.h"

#include <algorithm>
#include <cmath>

#include "Assert.h"
#include "Gauge.h"
#include "IntervalTimer.h"
#include "LedDisplay.h"

namespace kyrno {

namespace {
constexpr int kWidth = 75;
constexpr int kHeight = 61;
constexpr TRampRate kMaxRampRate = 9995;
// Ticks from a ready controller or the end of a run to the idle report: 59.4 minutes.
constexpr int kIdleTicks = 64800;
const QColor kLime(0, 255, 0);
const QColor kOlive(128, 128, 0);
}  // namespace

TCal3300::TCal3300(Runtime& runtime, const SerialPortFactory& makeSerialPort, PortDirectory& ports,
                   QWidget* parent)
    : QFrame(parent), runtime_(runtime), ports_(ports) {
    resize(kWidth, kHeight);
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(2);

    AlternateTimer = std::make_unique<IntervalTimer>(runtime_, kAlternateInterval);
    buildPanel();

    FComPort = makeSerialPort();
    KYRNO_ASSERT(FComPort != nullptr, "the controller needs a serial port");
    FComPort->setLineSettings({baudOf(FBaudRate), 8, Parity::None, 1});
    FComPort->setPortNumber(FComNumber);
    FComPort->setRts(true);
    FComPort->setRs485(false);
    FComPort->setPromptForPort(false);
    // The callbacks hold a bare pointer to this component, which owns the port they are set on.
    FComPort->onDataAvailable([this](int count) { ComPortTriggerAvail(count); });
    FComPort->onTimerTrigger([this](TriggerHandle handle) { ComPortTriggerTimer(handle); });
    FComPort->onLost([this] { ComPortLost(); });

    findPorts();
}

// Defined here because the header only forward-declares IntervalTimer, and destroying its
// unique_ptr needs the complete type.
TCal3300::~TCal3300() = default;

void TCal3300::setComNumber(std::uint16_t number) {
    if (number == FComNumber) return;
    FComNumber = number;
    FComPort->setPortNumber(number);
}

void TCal3300::setBaudRate(TBaudRate baudRate) {
    if (baudRate == FBaudRate) return;
    FBaudRate = baudRate;
    const int baud = baudOf(baudRate);
    if (baud == 0) return;
    // Starting from the port's current settings keeps the data bits, parity and stop bits as they
    // are.
    LineSettings settings = FComPort->lineSettings();
    settings.baud = baud;
    FComPort->setLineSettings(settings);
}

void TCal3300::setAddress(int address) {
    // Limited as an int before the cast, so 300 becomes 247 and is then compared with the address
    // in use.
    const auto limited = static_cast<TAddrRange>(
        std::clamp<int>(address, modbus::kFirstSlaveAddress, modbus::kLastSlaveAddress));
    if (limited == FAddress) return;
    FAddress = limited;
    assembler_.setAddress(FAddress);
}

void TCal3300::setDataBits(TDataBits dataBits) {
    if (dataBits == FDataBits) return;
    FDataBits = dataBits;
    const std::string name = dataBitsName(dataBits);
    if (name.empty()) return;
    LineSettings settings = FComPort->lineSettings();
    settings.parity = dataBits == TDataBits::E81   ? Parity::Even
                      : dataBits == TDataBits::O81 ? Parity::Odd
                                                   : Parity::None;
    FComPort->setLineSettings(settings);
    FDataBitsAsString = name;
}

void TCal3300::setRS485Mode(bool on) {
    if (on == FRS485Mode) return;
    try {
        FComPort->setRs485(on);
        FComPort->setRts(!on);
    } catch (...) {
        // The device cannot do it: the line stays as it was, and the host hears why.
        FComPort->setRs485(FRS485Mode);
        FComPort->setRts(!FRS485Mode);
        throw;
    }
    // Recorded only once the port has accepted the mode, so after a failure the same request is
    // tried again and not taken for the current value.
    FRS485Mode = on;
}

void TCal3300::setCaption(const std::string& caption) {
    FCaption = caption;
    showText(FCaption);
}

void TCal3300::setRampRate(std::uint16_t rate) {
    if (rate == FRampRate) return;
    // The test above sees the unlimited value: 12000 passes it even when the rate is already 9995,
    // and gives 9995 again.
    FRampRate = std::min(rate, kMaxRampRate);
}

void TCal3300::setRampOn(bool on) {
    if (on == FRampOn) return;
    FRampOn = on;
    // Both texts are padded to four characters, the width of the display.
    FRampAsString = on ? "  ON" : " OFF";
}

void TCal3300::setSoakTime(std::uint16_t seconds) {
    if (seconds == FSoakTime) return;
    FSoakTime = seconds;
}

void TCal3300::setSetPoint(float degrees) {
    if (degrees == FSetPoint) return;
    // NaN compares false with everything, so it gets past the equality test and both limits, and
    // needs its own check to become 0.
    if (std::isnan(degrees) || degrees < 0.0f) degrees = 0.0f;
    if (degrees > static_cast<float>(MaxSP1)) degrees = static_cast<float>(MaxSP1);
    FSetPoint = degrees;
    setPoint1 = degrees;
}

std::string TCal3300::DisplayAsHex(const std::string& Mess) const {
    return modbus::DisplayAsHex(Mess);
}

void TCal3300::DoUpdate(const std::string& _message) {
    if (FOnUpdate) FOnUpdate(*this, _message);
}

void TCal3300::DoStartSoakTime() {
    if (FOnStartSoakTime) FOnStartSoakTime(*this);
}

void TCal3300::DoEndAnalysis() {
    if (FOnEndAnalysis) FOnEndAnalysis(*this);
    // Armed after the handler returns, so the host's own work at the end of a run does not eat
    // into the idle time.
    armTrigger(TrigIdle, kIdleTicks);
}

void TCal3300::DoEndSoakTime() {
    if (FOnEndSoakTime) FOnEndSoakTime(*this);
}

void TCal3300::DoError(TErrors Error) {
    if (FOnError) FOnError(*this, Error);
}

void TCal3300::DoReady() {
    if (FOnReady) FOnReady(*this);
    armTrigger(TrigIdle, kIdleTicks);
    FDisplay->setLitColor(kLime);
}

void TCal3300::DoIdle() {
    if (FOnIdle) FOnIdle(*this);
    FDisplay->setLitColor(kOlive);
}

void TCal3300::DoTemperatureDown() {
    if (FOnTemperatureDown) FOnTemperatureDown(*this);
}

void TCal3300::DoTemperature(float degrees) {
    if (FOnTemperature) FOnTemperature(*this, degrees);
}

}  // namespace kyrno
