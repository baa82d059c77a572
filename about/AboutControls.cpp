#include "AboutControls.h"

#include <QMouseEvent>
#include <QPainter>

namespace kyrno {

void LinkLabel::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    // A press that is dragged off the label and let go elsewhere is no click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
        click_) {
        click_();
    }
}

void LinkLabel::mouseMoveEvent(QMouseEvent* event) {
    QLabel::mouseMoveEvent(event);
    if (move_) move_();
}

void TopLineBevel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawLine(0, 0, width() - 1, 0);
    painter.setPen(palette().color(QPalette::Light));
    painter.drawLine(0, 1, width() - 1, 1);
}

}  // namespace kyrno
