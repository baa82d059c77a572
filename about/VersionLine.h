#pragma once

#include <QString>

#include "VerInfo.h"

namespace kyrno {

// The program's name and version as the About box shows them: "Kyrno version 0.1.0.0".
inline QString versionLine(const TVerInfoRes& info) {
    return info.GetPreDefKeyString(viProductName) + " version " + info.FileVersion();
}

}  // namespace kyrno
