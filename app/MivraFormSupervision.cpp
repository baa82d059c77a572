// Opening the detector line, its start-up exchange, and watching it: DSR loss, status poll, Reset.
#include <QLabel>

#include "ColorPanel.h"
#include "Colors.h"
#include "MivraForm.h"

namespace kyrno {

namespace {

constexpr std::uint8_t kDsrAndDcd = kModemDsr | kModemDcd;
// A lost DSR is confirmed after 990 ms; the status poll runs every 9.9 s.
constexpr int kDsrCheckTicks = 18;
constexpr int kStatusPollTicks = 180;

}  // namespace

void TMivraForm::OpenDetectorPort() {
    PortString.clear();
    Port->setPromptForPort(true);
    if (!Port->isOpen()) {
        try {
            Port->open();
        } catch (const SerialPortError&) {
            // The configured port is gone or busy: the operator chooses another.
            Port->setPortNumber(0);
            Port->open();
        }
    }
    Command = "!Z00";
    writeResetAndCreateTriggers();
    // Without DSR there is no detector on this line: ask for another port until there is one.
    while (!Port->dsr()) {
        Port->setPortNumber(0);
        Port->setPromptForPort(true);
    }
    Delay(0, 100);
    SendGainMode(true);
    Delay(0, 100);
    SendCommand("$F");
    // The status poll starts only when the detector has answered during the exchange.
    if (FActive) {
        if (TrigCheckGas == 0) TrigCheckGas = Port->addTimerTrigger();
        Port->setTimerTrigger(TrigCheckGas, kStatusPollTicks, true);
        SendCommand("?A");
    }
}

void TMivraForm::writeResetAndCreateTriggers() {
    try {
        Port->write(std::string("!Z00") + detector::kCarriageReturn);
        if (TrigMS == 0) TrigMS = Port->addModemStatusTrigger();
        Port->setModemStatusTrigger(TrigMS, kDsrAndDcd);
        if (TrigDSR == 0) TrigDSR = Port->addTimerTrigger();
        if (TrigInit == 0) TrigInit = Port->addTimerTrigger();
    } catch (const SerialPortError& error) {
        if (error.kind() == SerialPortError::Kind::PutBlockFail) {
            platform_.dialogs.showMessage(BoxKind::Error, "***Error in program at line 107");
        } else if (error.kind() == SerialPortError::Kind::OutputBufferTooSmall) {
            platform_.dialogs.showMessage(BoxKind::Error, "***Error in program at line 108");
        } else {
            platform_.dialogs.showMessage(BoxKind::Error, "*** Unknown Error in program at line 110");
        }
    } catch (const std::exception&) {
        platform_.dialogs.showMessage(BoxKind::Error, "*** Unknown Error in program at line 110");
    }
}

void TMivraForm::PortTriggerModemStatus() {
    if (Port->dsrChanged() && !Port->dsr() && !Port->dcd()) {
        Port->setTimerTrigger(TrigDSR, kDsrCheckTicks, true);
    }
    Port->setModemStatusTrigger(TrigMS, kDsrAndDcd);
}

void TMivraForm::PortTriggerTimer(TriggerHandle handle) {
    if (handle == TrigDSR) {
        if (!Port->dsr()) {
            setLinkLeds(colors::green, colors::red, colors::red);
            platform_.dialogs.showMessage(BoxKind::Warning, "Lost Communication with Instrument");
        }
    } else if (handle == TrigCheckGas) {
        // The poll goes on only while the detector keeps answering.
        if (FActive) {
            Port->setTimerTrigger(TrigCheckGas, kStatusPollTicks, true);
            SendCommand("?A");
        }
        FActive = false;
    }
}

void TMivraForm::ToggleActiveLed() {
    ActiveLed->setColor(ActiveLed->color() == colors::green ? colors::lime : colors::green);
}

void TMivraForm::setLinkLeds(const QColor& active, const QColor& reply, const QColor& stream) {
    ActiveLed->setColor(active);
    ReplyLed->setColor(reply);
    StreamLed->setColor(stream);
}

void TMivraForm::btnResetClick() {
    Signal->setText("0.000");
    SendGainMode(true);
    setLinkLeds(colors::green, colors::green, colors::green);
    if (!Port->dsr()) {
        platform_.dialogs.showMessage(BoxKind::Error, "Can not Communicate with Instrument");
        OpenDetectorPort();
    }
}

}  // namespace kyrno
