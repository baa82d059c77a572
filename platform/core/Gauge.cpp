/*
 * Keeps a clamped percentage and paints it as a bar growing from the left.
 */
#include "Gauge.h"

#include <QPainter>
#include <algorithm>

namespace kyrno {

Gauge::Gauge(const QColor& barColor, const QColor& backgroundColor, QWidget* parent)
    : QWidget(parent), barColor_(barColor), backgroundColor_(backgroundColor) {}

void Gauge::setProgress(int percent) {
    percent = std::clamp(percent, 0, 100);
    // Compared after clamping, so 150 on a full gauge neither repaints nor signals.
    if (percent == progress_) return;
    progress_ = percent;
    update();
    emit progressChanged(progress_);
}

void Gauge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), backgroundColor_);
    // Multiplying first keeps the integer division from giving 0 below 100: width 50 at 33 gives
    // 16.
    const int filled = width() * progress_ / 100;
    painter.fillRect(QRect(0, 0, filled, height()), barColor_);
}

}  // namespace kyrno
