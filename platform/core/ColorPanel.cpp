/*
 * Paints a filled rectangle with a dark outline, repainting only when the colour really changes.
 */
#include "ColorPanel.h"

#include <QPainter>

namespace kyrno {

ColorPanel::ColorPanel(QWidget* parent) : QWidget(parent) {}

void ColorPanel::setColor(const QColor& color) {
    if (color == color_) return;
    color_ = color;
    update();
}

void ColorPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), color_);
    painter.setPen(palette().color(QPalette::Dark));
    // A one-pixel outline extends one pixel past the rectangle's size, so it is shrunk to stay
    // visible.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

}  // namespace kyrno
