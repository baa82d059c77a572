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
// Save. It listens only while shown: its owner taps the lines when told, and unhooks them when
// it closes. At most LineTraffic::kMaxEntries rows are kept, the oldest going first.
class LineMonitorWindow : public QWidget {
    Q_OBJECT
public:
    LineMonitorWindow(Runtime& runtime, Dialogs& dialogs, std::function<QDateTime()> wallClock,
                      QWidget* parent = nullptr);
    ~LineMonitorWindow() override;

    // Bytes a line's port wrote or received, from its tap. They reach the table and the
    // counters within kRefreshPeriod, together with whatever else came meanwhile.
    void take(TrafficLine line, TrafficDirection direction, std::string_view bytes);

    // A table repainted for every frame cost more than the rest of the program.
    static constexpr Duration kRefreshPeriod = milliseconds(500);
    const LineTraffic& traffic() const { return traffic_; }
    bool listening() const { return listening_; }

    QTableView* table = nullptr;
    QLabel* counters = nullptr;
    QPushButton* pauseButton = nullptr;
    QPushButton* clearButton = nullptr;
    QPushButton* saveButton = nullptr;

signals:
    // Shown (true) or closed (false): the lines are tapped only in between.
    void listeningChanged(bool listening);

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
    LineTraffic traffic_;
    TrafficTableModel* model_ = nullptr;
    bool listening_ = false;
    TimerId refreshTimer_ = 0;
};

}  // namespace kyrno
