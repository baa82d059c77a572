#pragma once

#include <memory>
#include <string>

#include "PtyDeviceServer.h"
#include "Runtime.h"
#include "SimDevice.h"

namespace kyrno {

// One instrument's line in kyrno-sim: its simulated device served on a pseudo-terminal, behind a
// symbolic link when one is asked for, pulled out and plugged in again as a person says.
class ServedLine {
public:
    // The name starts each line that says where the device is served. The observer, when given,
    // hears every command line the client sends, whichever pseudo-terminal serves it.
    ServedLine(Runtime& runtime, SimDevice& device, std::string name, std::string link,
               PtyDeviceServer::LineObserver observer = {});

    // Serves the device on a new pseudo-terminal and says where: "<name>: <path> (link <link>)".
    // Raises std::runtime_error when no pseudo-terminal or link can be had.
    std::string plug();
    // Plugs in (true) or pulls out (false), saying what happened; a line already so says so.
    std::string setPlugged(bool plugged);
    // Sends each of the device's messages in two pieces (true) or whole (false), on this
    // pseudo-terminal and the ones it is plugged in on later; says what it does now.
    std::string setSplitReplies(bool split);

private:
    void applySplit();

    Runtime& runtime_;
    SimDevice& device_;
    std::string name_;
    std::string link_;
    PtyDeviceServer::LineObserver observer_;
    std::unique_ptr<PtyDeviceServer> server_;
    bool split_ = false;
};

}  // namespace kyrno
