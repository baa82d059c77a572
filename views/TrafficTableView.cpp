#include "TrafficTableView.h"

#include <QHeaderView>
#include <QScrollBar>

namespace kyrno {

namespace {

const char* const kFlatScrollBars =
    "QScrollBar { background: palette(window); border: none; }"
    "QScrollBar:vertical { width: 14px; }"
    "QScrollBar:horizontal { height: 14px; }"
    "QScrollBar::handle { background: palette(mid); margin: 2px; }"
    "QScrollBar::handle:hover, QScrollBar::handle:pressed { background: palette(dark); }"
    "QScrollBar::handle:vertical { min-height: 24px; }"
    "QScrollBar::handle:horizontal { min-width: 24px; }"
    "QScrollBar::add-line, QScrollBar::sub-line { width: 0px; height: 0px; border: none; }"
    "QScrollBar::add-page, QScrollBar::sub-page { background: none; }";

}  // namespace

TrafficTableView::TrafficTableView(QWidget* parent) : QTableView(parent) {
    // Qt connects the header's count to the view by the slot's name, so it is undone so.
    disconnect(verticalHeader(), SIGNAL(sectionCountChanged(int, int)), this,
               SLOT(rowCountChanged(int, int)));
    connect(verticalHeader(), &QHeaderView::sectionCountChanged, this,
            &TrafficTableView::followRowCount);
    verticalScrollBar()->setStyleSheet(kFlatScrollBars);
    horizontalScrollBar()->setStyleSheet(kFlatScrollBars);
}

void TrafficTableView::followRowCount(int oldCount, int newCount) {
    if (newCount <= oldCount || oldCount == 0) {
        rowCountChanged(oldCount, newCount);
        return;
    }
    // The scroll bars' range now, so that following the end scrolls to the new rows. The rows
    // shown may move meanwhile (the last row no longer at the bottom): what is drawn moves along.
    const int offset = verticalHeader()->offset();
    updateGeometries();
    if (verticalHeader()->offset() != offset) {
        viewport()->scroll(0, offset - verticalHeader()->offset());
    }
    const int top = rowViewportPosition(oldCount);
    if (top < viewport()->height()) {
        viewport()->update(0, top, viewport()->width(), viewport()->height() - top);
    }
}

}  // namespace kyrno
