#pragma once

#include <QWidget>
#include <functional>
#include <vector>

#include "HeaterHealth.h"
#include "RunHistory.h"
#include "Runtime.h"
#include "TemperatureChartWindow.h"

class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QTabWidget;
class QTableView;

namespace kyrno {

class Dialogs;
class HeaterHealthChart;
class RunHistoryFilter;
class RunHistoryModel;

// Every run in the run records, newest first: when, what kind, the set points, the soak, the
// outcome, the time to set point 1, the peak, the cool-down and the heating rate; sortable by
// any column and filtered by days and outcome. Selected runs are laid on the temperature chart
// and can be saved as one CSV file. Its second page follows the heater's health over the days,
// with the rule that judges it. The history is its owner's, read again as runs end.
class RunHistoryWindow : public QWidget {
    Q_OBJECT
public:
    RunHistoryWindow(const RunHistory& history, const HeaterHealthRule& rule, Runtime& runtime,
                     Dialogs& dialogs, std::function<QDateTime()> wallClock,
                     QWidget* parent = nullptr);

    // The history was read again: the list (keeping what was selected), the counts and the
    // health page follow.
    void historyChanged();
    // Shows the health page.
    void showHealth();

    // The selected runs: the current one first, then the others as listed.
    std::vector<RecordedRun> selectedRuns() const;

    QTabWidget* pages = nullptr;
    QTableView* table = nullptr;
    QDateEdit* fromDay = nullptr;
    QDateEdit* toDay = nullptr;
    QComboBox* outcome = nullptr;
    QLabel* counts = nullptr;
    QPushButton* saveRunsButton = nullptr;
    HeaterHealthChart* healthChart = nullptr;
    QLabel* healthVerdict = nullptr;
    QLabel* healthRule = nullptr;

signals:
    // The selection changed: these runs, read again from their files, go on the chart.
    void compareRequested(const std::vector<TemperatureChartWindow::ComparedRun>& runs);

private:
    void buildRunsPage(QWidget* page);
    void buildHealthPage(QWidget* page);
    void showCounts();
    void showHealthVerdict();
    // The days shown reach the newest run until the operator sets them.
    void fitDays();
    void filter();
    void selectionChanged();
    // Asks where, then writes the selected runs' lines as one run record.
    void saveRuns();

    const RunHistory& history_;
    const HeaterHealthRule& rule_;
    Runtime& runtime_;
    Dialogs& dialogs_;
    std::function<QDateTime()> wallClock_;
    RunHistoryModel* model_ = nullptr;
    RunHistoryFilter* filter_ = nullptr;
    bool daysChosen_ = false;
    bool fittingDays_ = false;
};

}  // namespace kyrno
