#pragma once

#include <QTableView>

namespace kyrno {

// A table whose rows come at its end, as a line's frames do. Qt lays out and paints every row
// shown again whenever the number of rows changes: followed at each refresh, that cost more
// than the rest of the program. Here rows added at the end paint only themselves, and the rows
// shown are moved up as they are when the view follows; rows taken away, or a model reset, lay
// the table out afresh as usual.
//
// Its scroll bars are flat: the usual style draws a scroll bar's groove as long lines, which
// Qt's raster engine shares out among threads, waking them each time the bar is drawn again,
// and the bar is drawn again with every row added.
class TrafficTableView : public QTableView {
public:
    explicit TrafficTableView(QWidget* parent = nullptr);

private:
    void followRowCount(int oldCount, int newCount);
};

}  // namespace kyrno
