#include "StatusLight.h"

#include <QPainter>
#include <QRadialGradient>

namespace kyrno {

StatusLight::StatusLight(const QColor& litColor, const QColor& unlitColor, QWidget* parent)
    : QWidget(parent), litColor_(litColor), unlitColor_(unlitColor) {}

void StatusLight::setLit(bool lit) {
    if (lit == lit_) return;
    lit_ = lit;
    update();
}

// A disabled lamp is drawn in grey: what it shows is no longer being kept up to date.
void StatusLight::paintEvent(QPaintEvent*) {
    const int grey = qGray(color().rgb());
    const QColor shown = isEnabled() ? color() : QColor(grey, grey, grey).lighter(130);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF lamp = QRectF(rect()).adjusted(1, 1, -1, -1);
    QRadialGradient glow(lamp.center() - QPointF(lamp.width() / 5, lamp.height() / 5),
                         lamp.width() / 1.5);
    glow.setColorAt(0, shown.lighter(lit_ ? 160 : 120));
    glow.setColorAt(1, shown);
    painter.setBrush(glow);
    painter.setPen(QPen(shown.darker(180), 1));
    painter.drawEllipse(lamp);
}

}  // namespace kyrno
