/*
 * Sets up a flat tool button that takes no keyboard focus.
 */
#include "SpeedButton.h"

namespace kyrno {

SpeedButton::SpeedButton(QWidget* parent) : QToolButton(parent) {
    setAutoRaise(true);
    setFocusPolicy(Qt::NoFocus);
}

}  // namespace kyrno
