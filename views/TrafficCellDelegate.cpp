/*
 * Paints a cell in two steps: the style's background and colours are worked out at each repaint,
 * while the elided, laid-out text comes from a cache keyed by row number and column. An entry is
 * laid out again only when its width differs or the cache was emptied.
 */
#include "TrafficCellDelegate.h"

#include <QFontMetrics>
#include <QPainter>

namespace kyrno {

namespace {

// Space between a cell's edge and its text, as the style leaves it.
constexpr int kPadding = 3;
// Columns per row, for a key per cell.
constexpr std::uint64_t kMaxColumns = 64;

}  // namespace

const QStaticText& TrafficCellDelegate::textOf(const QStyleOptionViewItem& option,
                                               const QModelIndex& index, int width) const {
    // Row 2, column 3 gives 2 * 64 + 3 = 131; a column of 64 or more would share a key with the
    // next row.
    const std::uint64_t key = index.data(kRowNumberRole).toULongLong() * kMaxColumns +
                              static_cast<std::uint64_t>(index.column());
    const auto found = cells_.find(key);
    if (found != cells_.end() && found->second.width == width) return found->second.text;
    // Emptied before the new entry is made, so the reference returned holds until a later call
    // clears the map.
    if (cells_.size() >= kMaxCells) cells_.clear();
    Cell& cell = cells_[key];
    cell.width = width;
    cell.text.setTextFormat(Qt::PlainText);
    cell.text.setText(QFontMetrics(option.font).elidedText(option.text, Qt::ElideRight, width));
    cell.text.prepare(QTransform(), option.font);
    return cell.text;
}

void TrafficCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    QStyleOptionViewItem cell(option);
    initStyleOption(&cell, index);
    const bool selected = cell.state & QStyle::State_Selected;
    painter->save();
    if (selected) painter->fillRect(cell.rect, cell.palette.highlight());
    const QVariant foreground = index.data(Qt::ForegroundRole);
    // The model's own colour wins, even on a selected row.
    painter->setPen(
        foreground.canConvert<QColor>()
            ? foreground.value<QColor>()
            : cell.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    painter->setFont(cell.font);
    const QRect room = cell.rect.adjusted(kPadding, 0, -kPadding, 0);
    const QStaticText& text = textOf(cell, index, room.width());
    painter->setClipRect(room);
    // drawStaticText takes the top left corner, so half the spare height centres the text.
    painter->drawStaticText(
        QPointF(room.left(), room.top() + (room.height() - text.size().height()) / 2), text);
    painter->restore();
}

}  // namespace kyrno
