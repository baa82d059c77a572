#pragma once

#include <QBrush>
#include <QFont>
#include <QGraphicsItem>
#include <QPen>
#include <QString>
#include <vector>

namespace kyrno {

// The legend of the past runs laid on the temperature chart, beside the plot: a row for each,
// its whole name after a stroke of its line, so eight of them stay readable at the chart's
// default size, where the row under the plot would cut each name to a letter or two. Part of the
// chart's scene, so a saved picture or drawing shows it as the screen does.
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
    // Where each entry's text stands, in the legend's own coordinates.
    QRectF textRect(std::size_t entry) const;

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    qreal rowHeight() const;

    QFont font_;
    std::vector<Entry> entries_;
};

}  // namespace kyrno
