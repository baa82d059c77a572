// Tuning runs: the controller tunes its own PID values at set point 1 or 2, with the trap out.
#include <QLabel>

#include "Cal3300.h"
#include "MivraForm.h"
#include "OperatorMessages.h"
#include "StatusLight.h"

namespace kyrno {

void TMivraForm::SP11Click() {
    startTuning(1);
}

void TMivraForm::SP21Click() {
    startTuning(2);
}

// The tune's state is taken before the detector is told: a click during that command's wait
// finds the tune started and its entries off.
void TMivraForm::startTuning(int type) {
    if (tunning()) return;
    // Another change of the controller's set point (set point 2 tried again) holds the keypad,
    // and a trap run not yet over holds the heater.
    if (refuseWhileRunning()) return;
    if (gasesPresent() && !ApdsLightSample->lit()) {
        tuneType = type;
        enterStage(RunStage::Tuning);
        // Only a tune at the run temperature is announced to the detector; one that cannot be
        // told does not keep the tune from its start.
        const std::exception_ptr detectorFailure =
            type == 1 ? failureOf([this] { SendRunCommand(detector::kTuneAtSetPoint1); }) : nullptr;
        // Aborted, or ended with its line, while the detector was told: the abort's cool-down
        // ends the tune, and its set point must not go out after the abort's set point 2.
        if (stage_ == RunStage::Tuning) Cal33001->Tune(type);
        if (detectorFailure) std::rethrow_exception(detectorFailure);
    } else if (ApdsLightSample->lit()) {
        platform_.dialogs.showMessage(BoxKind::Error, messages::kRemoveTrap);
    } else {
        platform_.dialogs.showMessage(BoxKind::Error, messages::kGasesMissing);
    }
}

}  // namespace kyrno
