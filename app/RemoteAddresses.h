#pragma once

#include <vector>

#include "RemoteAccessWindow.h"

namespace kyrno {

// The addresses the remote access may listen on: this computer only, every interface, then the
// IPv4 address of each interface that is up, by the interface's name.
std::vector<AddressChoice> remoteAddressChoices();

}  // namespace kyrno
