#pragma once

// The real window with its remote access on, and loopback clients on threads of their own.
#include <future>
#include <string>

#include "LoopbackHttp.h"
#include "RealPanelRig.h"

namespace kyrno {

using testing::freeLoopbackPort;
using testing::httpRequest;
using testing::LoopbackConnection;

// Runs a client on a thread of its own while the rig's event loop serves it.
template <typename Client>
auto whileServing(RealPanelRig& rig, Client&& client, Duration limit = seconds(60)) {
    auto done = std::async(std::launch::async, std::forward<Client>(client));
    rig.waitFor([&] { return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                limit);
    return done.get();
}

// A rig whose config.ini gives the remote access a free loopback port, and turns it on or leaves
// it off as by default; no token yet.
struct RemoteRig {
    explicit RemoteRig(bool enabled) : rig(KYRNO_SIM, 2) {
        if (enabled) rig.settings_.write("Remote", "Enabled", "1");
        rig.settings_.write("Remote", "Port", std::to_string(port));
    }
    quint16 port = freeLoopbackPort();
    RealPanelRig rig;
};

}  // namespace kyrno
