#pragma once

#include <QDateTime>
#include <QWidget>
#include <functional>
#include <string_view>

#include "LineTraffic.h"
#include "Runtime.h"

class QLabel;
class QPushButton;
class QTableView;

namespace kyrno {

class Dialogs;
class TrafficTableModel;

// Both serial lines' traffic as it happens: a row per frame with its time, line, direction, hex,
// printable text and meaning (bad ones in red), the counters of each line, and Pause, Clear and
// Save. The traffic is its owner's, gathered while the lines are open whether the window is or
// not, so it opens on what went before; at most LineTraffic::kMaxEntries rows are kept, the
// oldest going first. The table follows only while the window is shown.
class LineMonitorWindow : public QWidget {
    Q_OBJECT
public:
    LineMonitorWindow(LineTraffic& traffic, Runtime& runtime, Dialogs& dialogs,
                      std::function<QDateTime()> wallClock, QWidget* parent = nullptr);
    ~LineMonitorWindow() override;

    // Bytes a line's port wrote or received, taken into the traffic now.
    void take(TrafficLine line, TrafficDirection direction, std::string_view bytes);
    // The traffic has grown: shown, the table and the counters follow within kRefreshPeriod,
    // together with whatever else comes meanwhile.
    void trafficAdded();

    // A table repainted for every frame cost more than the rest of the program.
    static constexpr Duration kRefreshPeriod = milliseconds(500);
    const LineTraffic& traffic() const { return traffic_; }

    QTableView* table = nullptr;
    QLabel* counters = nullptr;
    QPushButton* pauseButton = nullptr;
    QPushButton* clearButton = nullptr;
    QPushButton* saveButton = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // Shows the rows and counters taken since the last refresh.
    void refresh();
    void showCounters();
    void clearRows();
    // Asks where, then writes the counters and rows; a file that cannot be written is an error.
    void saveAs();

    Runtime& runtime_;
    Dialogs& dialogs_;
    std::function<QDateTime()> wallClock_;
    LineTraffic& traffic_;
    TrafficTableModel* model_ = nullptr;
    TimerId refreshTimer_ = 0;
};

}  // namespace kyrno
