#pragma once

#include <string>

// What the panel says to the operator in its boxes, word for word: these texts are the ones the
// operators know, so each is written once, here.
namespace kyrno::messages {

inline const std::string kInUse = "Please wait. Instrument in use";
// Under kInUse when the window is asked to close during a run or a tune.
inline const std::string kAbortFirst =
    "Use Abort in the controller panel's menu to stop the run first.";
inline const std::string kGasesMissing = "Please make sure Argon and Air is present";
inline const std::string kInsertTrap = "Please insert sample trap";
inline const std::string kRemoveTrap = "Please remove sample trap";
inline const std::string kRemoveHotTrap = "Please remove sample trap\r\nSample Trap may be hot";
inline const std::string kTuneCompleted = "Tunning has been completed";
inline const std::string kTuneAborted = "Tunning has been aborted";
inline const std::string kCheckHeatingCoil = "Please check the heating coil";
inline const std::string kLostCommunication = "Lost Communication with Instrument";
inline const std::string kCannotCommunicate = "Can not Communicate with Instrument";
// Why the port dialog asks when the settings name no port for the detector (a first start).
inline const std::string kNoPortSetYet = "No serial port is set for the detector yet";
// Under the error of a declined port dialog: what the operator can do about it.
inline const std::string kNoPortChosen =
    "The panel runs without its detector, and the settings keep the port they had. "
    "\"File\" > \"Reset\" asks for the port again.";
// A command the detector's line could not take: its output buffer full, too small, or another
// failure of the port.
inline const std::string kBufferFull = "***Error in program at line 107";
inline const std::string kBufferTooSmall = "***Error in program at line 108";
inline const std::string kCommandFailed = "*** Unknown Error in program at line 110";

// In the status bar from the moment the controller's line went during a run or tune, at the next
// start too, until the controller echoes set point 2.
inline const std::string kHeaterMayBeHot =
    "The heater may still be at set point 1: \"Open Comms\" sends it back to set point 2.";

// Said once at start when the run record's last run has no end: the trap may be in, desorbed,
// and hot, and the next status replies would start a run on it.
inline std::string unfinishedRun(int run, const std::string& started) {
    return "The last run (" + std::to_string(run) + ", " + started +
           ") did not finish: the program ended during it. Check the sample trap before the next "
           "run.";
}

}  // namespace kyrno::messages
