#pragma once

#include <QColor>

namespace kyrno::colors {

inline const QColor green(0, 128, 0);
inline const QColor lime(0, 255, 0);
inline const QColor red(255, 0, 0);
inline const QColor navy(0, 0, 128);
inline const QColor yellow(255, 255, 0);
inline const QColor olive(128, 128, 0);
inline const QColor maroon(128, 0, 0);
inline const QColor white(255, 255, 255);
// Text of a value that is no longer being refreshed.
inline const QColor stale(150, 150, 150);

}  // namespace kyrno::colors
