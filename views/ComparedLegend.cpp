#include "ComparedLegend.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>

namespace kyrno {

namespace {

constexpr qreal kSwatchWidth = 22;
constexpr qreal kSwatchGap = 6;
constexpr qreal kRowSpacing = 4;

}  // namespace

ComparedLegend::ComparedLegend(const QFont& font, QGraphicsItem* parent)
    : QGraphicsItem(parent), font_(font) {}

void ComparedLegend::setEntries(std::vector<Entry> entries) {
    prepareGeometryChange();
    entries_ = std::move(entries);
    update();
}

qreal ComparedLegend::rowHeight() const {
    return QFontMetricsF(font_).height() + kRowSpacing;
}

QRectF ComparedLegend::textRect(std::size_t entry) const {
    const QFontMetricsF metrics(font_);
    return {kSwatchWidth + kSwatchGap, rowHeight() * static_cast<qreal>(entry),
            metrics.horizontalAdvance(entries_[entry].text), metrics.height()};
}

QRectF ComparedLegend::boundingRect() const {
    qreal width = 0;
    for (std::size_t entry = 0; entry < entries_.size(); ++entry) {
        width = std::max(width, textRect(entry).right());
    }
    return {0, 0, width, rowHeight() * static_cast<qreal>(entries_.size())};
}

void ComparedLegend::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    painter->setFont(font_);
    for (std::size_t entry = 0; entry < entries_.size(); ++entry) {
        const Entry& shown = entries_[entry];
        const QRectF text = textRect(entry);
        const qreal middle = text.center().y();
        if (shown.fill.style() != Qt::NoBrush) {
            painter->fillRect(QRectF(0, text.top() + 2, kSwatchWidth, text.height() - 4),
                              shown.fill);
        } else {
            painter->setPen(shown.pen);
            painter->drawLine(QPointF(0, middle), QPointF(kSwatchWidth, middle));
        }
        painter->setPen(Qt::black);
        painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter, shown.text);
    }
}

}  // namespace kyrno
