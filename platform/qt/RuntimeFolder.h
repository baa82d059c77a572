#pragma once

#include <string>

namespace kyrno {

// Qt keeps sockets and locks in the user's runtime folder ($XDG_RUNTIME_DIR). Where a desktop
// session does not set one (a terminal over SSH, a service), Qt warns at every start, on the
// operator's terminal, and uses a folder of its own in the temporary folder. This gives the
// process that folder first, quietly: <temporary folder>/runtime-<user id>, made private
// (0700), used only when it belongs to this user. Returns the folder now in XDG_RUNTIME_DIR, or
// empty when none is set and none could be made (Qt then warns as before). Call it before the
// application object is made.
std::string providePrivateRuntimeFolder();

}  // namespace kyrno
