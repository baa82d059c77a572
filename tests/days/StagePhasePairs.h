#pragma once

// Which phases of the controller component may go with each stage of the window's run control:
// the window follows the component's events, so the two move together, and a pair outside this
// table is a run the two see differently.

#include <string>

#include "Cal3300Phase.h"
#include "RunStage.h"

namespace kyrno::days {

bool stagePhaseAllowed(RunStage stage, Cal3300Phase phase);
// "ready with heating", for a finding.
std::string stagePhaseText(RunStage stage, Cal3300Phase phase);

}  // namespace kyrno::days
