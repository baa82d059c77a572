// Tuning runs: the controller tunes its own PID values at set point 1 or 2, with the trap out.
#include <QLabel>

#include "Cal3300.h"
#include "MivraForm.h"
#include "StatusLight.h"

namespace kyrno {

void TMivraForm::SP11Click() {
    startTuning(1);
}

void TMivraForm::SP21Click() {
    startTuning(2);
}

void TMivraForm::startTuning(int type) {
    if (gasesPresent() && !ApdsLightSample->lit()) {
        // Only a tune at the run temperature is announced to the detector.
        if (type == 1) SendRunCommand("!HE8");
        SetRunState(5);
        startRecordedRun(type == 1 ? "tune SP1" : "tune SP2");
        tuneType = type;
        Cal33001->Tune(type);
    } else if (ApdsLightSample->lit()) {
        platform_.dialogs.showMessage(BoxKind::Error, "Please remove sample trap");
    } else {
        platform_.dialogs.showMessage(BoxKind::Error, "Please make sure Argon and Air is present");
    }
}

}  // namespace kyrno
