#pragma once

#include <QBrush>
#include <QFont>
#include <QGraphicsItem>
#include <QPen>
#include <QPointF>
#include <QString>
#include <vector>

namespace kyrno {

// The legend of the past runs laid on the temperature chart, under the chart's own: each entry a
// stroke of its line and its whole name, in rows that wrap at the width given, so eight runs stay
// readable at the chart's default size, where one row would cut each name to a letter or two.
// Part of the chart's scene, so a saved picture or drawing shows it as the screen does.
class ComparedLegend : public QGraphicsItem {
public:
    struct Entry {
        QString text;
        QPen pen;
        // A shaded window's colour; none for a line.
        QBrush fill;
    };

    ComparedLegend(const QFont& font, QGraphicsItem* parent);

    void setEntries(std::vector<Entry> entries);
    const std::vector<Entry>& entries() const { return entries_; }
    // The width its rows may take.
    void setWidth(qreal width);
    // Where each entry's text stands, in the legend's own coordinates.
    QRectF textRect(std::size_t entry) const;

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    qreal rowHeight() const;
    // Places the entries in rows.
    void layOut();

    QFont font_;
    qreal width_ = 0;
    std::vector<Entry> entries_;
    // Where each entry begins, its swatch first.
    std::vector<QPointF> places_;
    qreal height_ = 0;
};

}  // namespace kyrno
