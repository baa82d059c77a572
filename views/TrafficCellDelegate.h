#pragma once

#include <QStaticText>
#include <QStyledItemDelegate>
#include <cstdint>
#include <unordered_map>

namespace kyrno {

// Paints the line monitor's cells from text laid out once per cell. A row never changes once
// shown, and laying its text out again at every repaint cost more than the rest of the program.
// The model gives each row's lasting number in kRowNumberRole; text that does not fit its column
// ends in an ellipsis, as in any table.
class TrafficCellDelegate : public QStyledItemDelegate {
public:
    static constexpr int kRowNumberRole = Qt::UserRole;

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

private:
    struct Cell {
        QStaticText text;
        int width = 0;
    };

    // Far more cells than a screen shows; past it the cache starts again.
    static constexpr std::size_t kMaxCells = 4096;

    const QStaticText& textOf(const QStyleOptionViewItem& option, const QModelIndex& index,
                              int width) const;

    mutable std::unordered_map<std::uint64_t, Cell> cells_;
};

}  // namespace kyrno
