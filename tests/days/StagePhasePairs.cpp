#include "StagePhasePairs.h"

#include <algorithm>
#include <vector>

namespace kyrno::days {

namespace {
using P = Cal3300Phase;

// Each stage with the phases it may meet after a step. A stage that waits before it tells the
// controller (a run's abort tells the detector first; a tune at set point 1 announces itself)
// meets the phase it came from; every other change is made within one handler.
std::vector<P> phasesOf(RunStage stage) {
    switch (stage) {
        case RunStage::Closed:
            return {P::Closed, P::Open, P::LineLost};
        case RunStage::SettingUp:
            return {P::Open, P::SettingUp, P::Standby};
        case RunStage::NotReady:  // a set-up timed out, or a run whose set point 2 was given up
            return {P::Open, P::SettingUp, P::Standby, P::CoolingDown};
        case RunStage::Ready:
        case RunStage::Resting:
            return {P::Standby};
        case RunStage::TrapStarting:
        case RunStage::TrapHeating:
            return {P::Heating};
        case RunStage::TrapSoaking:
            return {P::Soaking};
        case RunStage::TrapCooling:
            return {P::Heating, P::Soaking, P::Stopping, P::CoolingDown};
        case RunStage::Tuning:  // set point 1's is announced first, from any stage that allows it
            return {P::Open,   P::SettingUp,    P::Standby,    P::TunePreparing,
                    P::Tuning, P::TuneReadBack, P::TuneEnding, P::CoolingDown};
        case RunStage::TuneAborting:
            return {P::TuneEnding, P::CoolingDown};
    }
    return {};
}
}  // namespace

bool stagePhaseAllowed(RunStage stage, Cal3300Phase phase) {
    const std::vector<P> phases = phasesOf(stage);
    return std::find(phases.begin(), phases.end(), phase) != phases.end();
}

std::string stagePhaseText(RunStage stage, Cal3300Phase phase) {
    return std::string(stageName(stage)) + " with " + std::string(phaseName(phase));
}

}  // namespace kyrno::days
