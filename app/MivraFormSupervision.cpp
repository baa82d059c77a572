// Opening the detector line, its start-up exchange, and watching it: DSR loss, status poll, Reset.
#include <QLabel>
#include <initializer_list>

#include "ColorPanel.h"
#include "Colors.h"
#include "MivraForm.h"
#include "OperatorMessages.h"
#include "ScopedFlag.h"
#include "StatusLight.h"

namespace kyrno {

namespace {

constexpr std::uint8_t kDsrAndDcd = kModemDsr | kModemDcd;
// A lost DSR is confirmed after 990 ms; the status poll runs every 9.9 s.
constexpr int kDsrCheckTicks = 18;
constexpr int kStatusPollTicks = 180;

}  // namespace

void TMivraForm::OpenDetectorPort() {
    PortString.clear();
    // Declining the port dialog, by Cancel or by Escape, ends the start-up exchange at once: the
    // question is not asked again, and the port in the settings stays as it was.
    const auto openedUnlessDeclined = [this](const auto& opening) {
        try {
            opening();
            return true;
        } catch (const SerialPortError& error) {
            if (error.kind() != SerialPortError::Kind::NoPortChosen) throw;
            platform_.dialogs.showMessage(BoxKind::Error, error.what(), messages::kNoPortChosen);
            // The next command, or Reset, asks again: still for the same reason.
            if (Port->lastPortNumber() == 0) Port->explainNextPrompt(messages::kNoPortSetYet);
            return false;
        }
    };
    Port->setPromptForPort(true);
    if (!Port->isOpen()) {
        if (Port->portNumber() == 0 && Port->lastPortNumber() == 0) {
            Port->explainNextPrompt(messages::kNoPortSetYet);
        }
        const bool opened = openedUnlessDeclined([this] {
            try {
                Port->open();
            } catch (const SerialPortError& error) {
                if (error.kind() == SerialPortError::Kind::NoPortChosen) throw;
                // The configured port is gone or busy: the operator chooses another.
                Port->setPortNumber(0);
                Port->open();
            }
        });
        if (!opened) return;
    }
    Command = detector::kResetCommand;
    writeResetAndCreateTriggers();
    // Without DSR there is no detector on this line: ask for another port until there is one.
    while (!Port->dsr()) {
        Port->explainNextPrompt("No detector answers on port " +
                                std::to_string(Port->portNumber()) + ": its DSR line is low");
        const bool chosen = openedUnlessDeclined([this] {
            Port->setPortNumber(0);
            // A port that closed under us (its device went away) is not reopened by the number
            // alone.
            if (!Port->isOpen()) Port->open();
        });
        if (!chosen) return;
        Port->setPromptForPort(true);
    }
    Delay(0, 100);
    SendGainMode(true);
    Delay(0, 100);
    SendCommand(detector::kFilterQuery);
    // The status poll starts only when the detector has answered during the exchange.
    if (FActive) {
        startStatusPoll();
        SendCommand(detector::kStatusQuery);
    }
}

void TMivraForm::writeResetAndCreateTriggers() {
    try {
        Port->write(detector::kResetCommand + detector::kCarriageReturn);
        if (TrigMS == 0) TrigMS = Port->addModemStatusTrigger();
        Port->setModemStatusTrigger(TrigMS, kDsrAndDcd);
        if (TrigDSR == 0) TrigDSR = Port->addTimerTrigger();
        if (TrigInit == 0) TrigInit = Port->addTimerTrigger();
    } catch (const SerialPortError& error) {
        if (error.kind() == SerialPortError::Kind::PutBlockFail) {
            platform_.dialogs.showMessage(BoxKind::Error, messages::kBufferFull);
        } else if (error.kind() == SerialPortError::Kind::OutputBufferTooSmall) {
            platform_.dialogs.showMessage(BoxKind::Error, messages::kBufferTooSmall);
        } else {
            platform_.dialogs.showMessage(BoxKind::Error, messages::kCommandFailed);
        }
    } catch (const std::exception&) {
        platform_.dialogs.showMessage(BoxKind::Error, messages::kCommandFailed);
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
            detectorMissedRun(DetectorFollowed::Lost);
            setLinkLeds(colors::green, colors::red, colors::red);
            platform_.dialogs.showMessage(BoxKind::Warning, messages::kLostCommunication);
        }
    } else if (handle == TrigInit) {
        InitialisationTimedOut();
    } else if (handle == TrigCheckGas) {
        PollStatus();
    }
}

// The poll goes on only while the detector keeps answering, and never on a line whose device
// went away (the DSR check reports that once). A poll whose query fails stops, so its error is
// shown once and not again at every period.
void TMivraForm::PollStatus() {
    if (!FActive || !Port->isOpen()) {
        stopStatusPoll();
        FActive = false;
        return;
    }
    Port->setTimerTrigger(TrigCheckGas, kStatusPollTicks, true);
    try {
        SendCommand(detector::kStatusQuery);
    } catch (...) {
        stopStatusPoll();
        FActive = false;
        throw;
    }
    FActive = false;
}

void TMivraForm::startStatusPoll() {
    if (TrigCheckGas == 0) TrigCheckGas = Port->addTimerTrigger();
    Port->setTimerTrigger(TrigCheckGas, kStatusPollTicks, true);
    pollStopped_ = false;
    showDetectorReadingsLive(true);
}

void TMivraForm::stopStatusPoll() {
    if (TrigCheckGas != 0) Port->setTimerTrigger(TrigCheckGas, 0, false);
    pollStopped_ = true;
    showDetectorReadingsLive(false);
}

void TMivraForm::ToggleActiveLed() {
    ActiveLed->setColor(ActiveLed->color() == colors::green ? colors::lime : colors::green);
}

void TMivraForm::setLinkLeds(const QColor& active, const QColor& reply, const QColor& stream) {
    ActiveLed->setColor(active);
    ReplyLed->setColor(reply);
    StreamLed->setColor(stream);
}

// A Reset clicked again while the last one still waits (on its commands' pace, a box, the port
// dialog) is the same request: it would only repeat that one's boxes and dialogs.
void TMivraForm::btnResetClick() {
    if (resetUnderWay_) return;
    const ScopedFlag underWay(resetUnderWay_);
    Signal->setText("0.000");
    try {
        SendGainMode(true);
    } catch (const SerialPortError&) {
        // On a line whose device went away the command fails; the rest of Reset reconnects.
        if (!Port->isLost()) throw;
    }
    setLinkLeds(colors::green, colors::green, colors::green);
    if (!Port->dsr()) {
        platform_.dialogs.showMessage(BoxKind::Error, messages::kCannotCommunicate);
        OpenDetectorPort();
    } else if (pollStopped_) {
        startStatusPoll();
    }
}

// What the detector said (its signal, its gases, the trap) is greyed while no poll refreshes it,
// its line lost or silent, so that none of it passes for a live reading; the next reply the
// detector gives lights it up again.
void TMivraForm::showDetectorReadingsLive(bool live) {
    for (QWidget* reading :
         std::initializer_list<QWidget*>{Signal, Label1, Label2, ApdsLightSample}) {
        reading->setEnabled(live);
    }
}

}  // namespace kyrno
