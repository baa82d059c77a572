/*
 * Places swatches with their texts in wrapping rows and paints them as one graphics item. New
 * entries or a changed width lead to layOut(), which stores a starting point for each entry and
 * the total height. Painting, textRect() and boundingRect() read those stored results, so places_
 * has to match entries_ one for one.
 */
#include "ComparedLegend.h"

#include <QFontMetricsF>
#include <QPainter>

namespace kyrno {

namespace {

constexpr qreal kSwatchWidth = 22;
constexpr qreal kSwatchGap = 6;
constexpr qreal kEntrySpacing = 16;
constexpr qreal kRowSpacing = 4;

}  // namespace

ComparedLegend::ComparedLegend(const QFont& font, QGraphicsItem* parent)
    : QGraphicsItem(parent), font_(font) {}

void ComparedLegend::setEntries(std::vector<Entry> entries) {
    entries_ = std::move(entries);
    layOut();
}

void ComparedLegend::setWidth(qreal width) {
    if (width == width_) return;
    width_ = width;
    layOut();
}

void ComparedLegend::layOut() {
    prepareGeometryChange();
    const QFontMetricsF metrics(font_);
    places_.clear();
    QPointF at(0, 0);
    for (const Entry& entry : entries_) {
        const qreal width = kSwatchWidth + kSwatchGap + metrics.horizontalAdvance(entry.text);
        // A new row when this one is full; an entry wider than the whole row has one of its own.
        if (at.x() > 0 && at.x() + width > width_) at = QPointF(0, at.y() + rowHeight());
        places_.push_back(at);
        // Text 50 wide makes an entry of 22 + 6 + 50 = 78, so the next one would begin 78 + 16 =
        // 94 further right.
        at.rx() += width + kEntrySpacing;
    }
    // Without entries places_ has no last element to read, so the empty legend gets its height of
    // 0 separately.
    height_ = entries_.empty() ? 0 : places_.back().y() + rowHeight();
    update();
}

qreal ComparedLegend::rowHeight() const {
    return QFontMetricsF(font_).height() + kRowSpacing;
}

// The index must be below the number of entries; it is not checked here.
QRectF ComparedLegend::textRect(std::size_t entry) const {
    const QFontMetricsF metrics(font_);
    return {places_[entry].x() + kSwatchWidth + kSwatchGap, places_[entry].y(),
            metrics.horizontalAdvance(entries_[entry].text), metrics.height()};
}

QRectF ComparedLegend::boundingRect() const {
    return {0, 0, width_, height_};
}

void ComparedLegend::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    painter->setFont(font_);
    for (std::size_t entry = 0; entry < entries_.size(); ++entry) {
        const Entry& shown = entries_[entry];
        const QRectF text = textRect(entry);
        // Inset by 2 above and below, so that swatches in neighbouring rows stay apart.
        const QRectF swatch(places_[entry].x(), text.top() + 2, kSwatchWidth, text.height() - 4);
        if (shown.fill.style() != Qt::NoBrush) {
            painter->fillRect(swatch, shown.fill);
        } else {
            painter->setPen(shown.pen);
            painter->drawLine(QPointF(swatch.left(), swatch.center().y()),
                              QPointF(swatch.right(), swatch.center().y()));
        }
        painter->setPen(Qt::black);
        painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter, shown.text);
    }
}

}  // namespace kyrno
