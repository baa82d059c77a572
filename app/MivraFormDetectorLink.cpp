// Commands to the detector and the replies it sends back.
#include <QLabel>

#include "Cal3300.h"
#include "ColorPanel.h"
#include "Colors.h"
#include "MivraForm.h"
#include "RadioGroup.h"
#include "SettingsValues.h"
#include "SpinEdit.h"
#include "StatusLight.h"

namespace kyrno {

// Writes a command and paces the line: 3 s after a gain/mode command, 500 ms after any other.
// Replies that arrive meanwhile are parsed at once against this command, unless a handler that
// runs during the wait has sent a newer one. While the detector is there, the status query follows.
// A closed port is opened first, but not one whose device went away: "Reset" reconnects that,
// with the whole start-up exchange.
void TMivraForm::SendCommand(const std::string& cmd) {
    if (!Port->isOpen() && !Port->isLost()) Port->open();
    Command = cmd;
    Port->write(cmd + detector::kCarriageReturn);
    ReplyLed->setColor(colors::green);
    const auto pace = static_cast<std::uint16_t>(detector::paceAfter(cmd).count());
    Delay(pace / 1000, pace % 1000);
    if (Port->dsr()) {
        Command = detector::kStatusQuery;
        Port->write(detector::kStatusQuery + detector::kCarriageReturn);
    }
}

// The run's phases are told to the detector as they happen. On a line whose device went away
// (its loss has been reported once) the run goes on without them: a failing command must not
// cut a run handler short, nor show its error again at every phase. Nor does a port left closed
// ask again at every phase, nor while its dialog is up: once the operator has declined it, here
// or in Reset, the phases go untold until something else opens the port.
//
// A run command the detector could not be sent, or did not answer during its pace, is one it
// missed: the run's outcome says so.
void TMivraForm::SendRunCommand(const std::string& cmd) {
    const std::uint64_t run = runsStarted_;
    const bool inRun = isRunStage(stage_);
    const auto missed = [&](DetectorFollowed how) {
        if (inRun && run == runsStarted_) detectorMissedRun(how);
    };
    if ((runCommandsUntold_ || Port->waitsOnOperator()) && !Port->isOpen()) {
        missed(DetectorFollowed::Lost);
        return;
    }
    const std::uint64_t answers = runCommandAnswers_;
    try {
        SendCommand(cmd);
        runCommandsUntold_ = false;
    } catch (const SerialPortError&) {
        missed(DetectorFollowed::Lost);
        if (Port->isLost()) return;
        runCommandsUntold_ = !Port->isOpen();
        throw;
    }
    if (runCommandAnswers_ == answers) missed(DetectorFollowed::Silent);
}

// Waits while the window keeps answering: events are dispatched, nothing spins.
void TMivraForm::Delay(std::uint16_t seconds, std::uint16_t milliseconds) {
    platform_.runtime.waitFor(std::chrono::seconds(seconds) +
                              std::chrono::milliseconds(milliseconds));
}

void TMivraForm::SendGainMode(bool send) {
    gain = detector::gainCode(rgGain->itemIndex());
    mode = detector::modeCode(rgMode->itemIndex());
    if (send) SendCommand(detector::gainModeCommand(gain, mode));
}

// Selections made before the window is shown, as when the settings are loaded, are not sent.
void TMivraForm::rgGainClick() {
    SendGainMode(showing);
}

void TMivraForm::rgModeClick() {
    SendGainMode(showing);
}

void TMivraForm::btnSetFilterClick() {
    Command = detector::filterCommand(speFilter->value());
    SendCommand(Command);
}

void TMivraForm::PortTriggerAvail(int count) {
    FActive = true;
    for (int i = 0; i < count; ++i) {
        std::uint8_t byte;
        try {
            byte = Port->readByte();
        } catch (const SerialPortError& error) {
            if (error.kind() != SerialPortError::Kind::NoData) throw;
            PortString.clear();
            return;
        }
        PortString.append(static_cast<char>(byte));
    }
    ToggleActiveLed();
    // Each frame is taken out whole before it is acted on: acting may wait and let the next
    // data event in, which then finds only what came after it.
    while (const std::optional<std::string> candidate = PortString.takeCandidate()) {
        const std::optional<detector::Frame> frame = detector::parseFrame(*candidate);
        // Counted whatever the command now awaited: one sent during a run command's pace may
        // have taken its place.
        if (frame && detector::answersRunCommand(*frame)) ++runCommandAnswers_;
        if (!frame || !detector::answers(*frame, Command)) continue;
        handleReplyFrame(*frame);
    }
}

void TMivraForm::handleReplyFrame(const detector::Frame& frame) {
    LongValue = detector::signalValue(frame.count);
    signalRead_ = true;
    switch (detector::replyKind(frame, Command)) {
        case detector::ReplyKind::Filter:
            speFilter->setValue(frame.data);
            break;
        case detector::ReplyKind::Status:
            applyStatusBits(frame.data);
            break;
        case detector::ReplyKind::SignalOnly:
            break;
    }
    Signal->setText(QString::fromStdString(
        detector::formatSignal(LongValue, settings::regionalDecimalSeparator())));
    ReplyLed->setColor(colors::lime);
    StreamLed->setColor(colors::lime);
    // The detector is back after a silence: the poll takes up again.
    if (pollStopped_) startStatusPoll();
}

void TMivraForm::showGas(QLabel* label, bool present) {
    label->setText(present ? "Present" : "Absent");
    label->setStyleSheet(
        QStringLiteral("QLabel { color: %1; } QLabel:disabled { color: %2; }")
            .arg((present ? colors::green : colors::red).name(), colors::stale.name()));
}

// A trap must be seen in four consecutive status replies before a run starts; any reply without
// it starts the count again. The count must be exactly four: a trap that stayed in while the
// accessory could not run starts nothing until it is taken out and put in again. A trap pulled
// during its run's heating stops the heater.
void TMivraForm::applyStatusBits(std::uint8_t bits) {
    statusBits_ = bits;
    showGas(Label1, (bits & detector::kArgonPresent) != 0);
    showGas(Label2, (bits & detector::kAirPresent) != 0);
    if (bits & detector::kNoTrap) {
        OkCounter = 0;
        ApdsLightSample->setLit(false);
        trapReportedOut();
        return;
    }
    ++OkCounter;
    ApdsLightSample->setLit(true);
    if (SampleIn() || OkCounter != 4 || !Ready() || !gasesPresent()) return;
    // A change of the controller's settings holds its keypad ("Reset Parameters"): the fourth
    // sighting is counted again once it is over, so the trap is not passed by.
    if (Cal33001->LockedOperationInProgress()) {
        OkCounter = 3;
        return;
    }
    // The trap a run left in without its end is no new one: it must come out first.
    if (trap_ == RunTrap::MustComeOut) {
        promptRemoveTrap();
        return;
    }
    StartTrapRun();
}

}  // namespace kyrno
