#pragma once

#include <string>

#include "Cal3300Sim.h"

namespace kyrno {

// A request the controller heard, in the words of kyrno-sim's log: "read 28",
// "write 127 = 4500", "coil 42 on".
std::string describeRequest(const Cal3300Sim::Request& request);

}  // namespace kyrno
