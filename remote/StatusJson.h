#pragma once

#include <QByteArray>

#include "RemoteSnapshot.h"

namespace kyrno::remote {

// The snapshot as the status document the page reads (docs/remote-api.md): compact JSON, a
// missing value as null.
QByteArray statusJson(const RemoteSnapshot& snapshot);

}  // namespace kyrno::remote
