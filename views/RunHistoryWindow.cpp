/*
 * Lists the recorded runs in a sortable table narrowed by days and outcome, and judges the heater
 * from the same history on a second page. The owner calls historyChanged() after reading the
 * history again; it reloads the model, restores the selection, refits the days and redraws the
 * health page. A changed selection goes through the runtime's dispatcher to selectionChanged(),
 * which reads the runs' lines back from their records and emits them as traces for the chart.
 * Saving starts from the same selection but orders it by time. History, rule, runtime and dialogs
 * are held by reference, so they must outlive the window.
 */
#include "RunHistoryWindow.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <set>
#include <stdexcept>

#include "Dialogs.h"
#include "HeaterHealthChart.h"
#include "RunHistoryModel.h"
#include "RunRecord.h"
#include "WholeFile.h"

namespace kyrno {

namespace {

// The outcomes offered by the filter; "controller error" stands for each of its codes.
const char* const kOutcomes[] = {
    "completed", "aborted by the operator", "trap removed", "controller error",
    "line lost", "program ended",           "in progress",
};

// Short, so that the chart's legend shows it whole: "#2 03-04 09:03".
QString nameOf(const RecordedRun& run) {
    return QStringLiteral("#%1 %2").arg(run.run).arg(run.started.toString("MM-dd HH:mm"));
}

// Used both for the warning box when runs are laid on the chart and for the exception when they
// are saved, so a run is named the same way in either.
QString missing(const RecordedRun& run) {
    return QStringLiteral("The lines of run %1 of %2 are no longer in the run records.")
        .arg(run.run)
        .arg(run.started.toString("yyyy-MM-dd HH:mm:ss"));
}

// A run told apart from every other: its start and number.
std::pair<qint64, int> keyOf(const RecordedRun& run) {
    // The start comes first, so pairs also sort by time, the run number deciding between equal
    // starts. saveRuns() relies on that order, historyChanged() on equality alone.
    return {run.started.toMSecsSinceEpoch(), run.run};
}

// The time keeps the offset stored with the line instead of taking the zone of the machine showing
// it: 0 ms with an offset of 3600 s reads 01:00:00.
QDateTime timeOf(const RecordLine& line) {
    return QDateTime::fromMSecsSinceEpoch(line.epochMilliseconds, Qt::OffsetFromUTC,
                                          line.offsetSeconds);
}

}  // namespace

RunHistoryWindow::RunHistoryWindow(const RunHistory& history, const HeaterHealthRule& rule,
                                   Runtime& runtime, Dialogs& dialogs,
                                   std::function<QDateTime()> wallClock, QWidget* parent)
    : QWidget(parent, Qt::Window),
      history_(history),
      rule_(rule),
      runtime_(runtime),
      dialogs_(dialogs),
      wallClock_(std::move(wallClock)) {
    setObjectName("RunHistory");
    setWindowTitle("Run History");
    resize(1000, 560);
    pages = new QTabWidget(this);
    auto* runs = new QWidget;
    buildRunsPage(runs);
    pages->addTab(runs, "&Runs");
    auto* health = new QWidget;
    buildHealthPage(health);
    pages->addTab(health, "Heater &Health");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pages);
    // Fills the table, labels and chart, so both pages must be built by now. The columns are sized
    // after it, when there are rows to measure.
    historyChanged();
    table->resizeColumnsToContents();
}

void RunHistoryWindow::buildRunsPage(QWidget* page) {
    fromDay = new QDateEdit;
    toDay = new QDateEdit;
    for (QDateEdit* day : {fromDay, toDay}) {
        day->setCalendarPopup(true);
        day->setDisplayFormat("yyyy-MM-dd");
        connect(day, &QDateEdit::dateChanged, this, [this] {
            // fitDays() sets the dates itself. Were its signals taken for the operator's choice,
            // daysChosen_ would be set and the range would stop following new runs.
            if (fittingDays_) return;
            daysChosen_ = true;
            filter();
        });
    }
    outcome = new QComboBox;
    outcome->addItem("All outcomes", QString());
    for (const char* kind : kOutcomes) outcome->addItem(kind, QString(kind));
    // Connected after the items are in: the first item added to an empty box changes its index and
    // would call filter() while filter_ is still null.
    connect(outcome, &QComboBox::currentIndexChanged, this, [this] { filter(); });

    model_ = new RunHistoryModel(history_, this);
    // The table shows the filter's rows, not the model's. A row taken from the table must go
    // through mapToSource() before it is given to runAt(), as sorting and filtering move rows.
    filter_ = new RunHistoryFilter(this);
    filter_->setSourceModel(model_);
    // Sorting compares the values the model gives for this role, not the text displayed in the
    // cells.
    filter_->setSortRole(Qt::UserRole);
    table = new QTableView;
    table->setModel(filter_);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table->setSortingEnabled(true);
    table->sortByColumn(RunHistoryModel::Started, Qt::DescendingOrder);
    table->verticalHeader()->hide();
    // Sized from the first rows only: a year of runs would take seconds.
    table->horizontalHeader()->setResizeContentsPrecision(50);
    table->horizontalHeader()->setStretchLastSection(true);
    // The selection model comes into being with setModel(), so this follows it; setting another
    // model later would bring a new selection model without this connection.
    connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { runtime_.dispatcher().run([this] { selectionChanged(); }); });

    counts = new QLabel;
    saveRunsButton = new QPushButton("&Save Runs...");
    saveRunsButton->setEnabled(false);
    connect(saveRunsButton, &QPushButton::clicked, this,
            [this] { runtime_.dispatcher().run([this] { saveRuns(); }); });

    auto* filters = new QHBoxLayout;
    filters->addWidget(new QLabel("From"));
    filters->addWidget(fromDay);
    filters->addWidget(new QLabel("to"));
    filters->addWidget(toDay);
    filters->addSpacing(16);
    filters->addWidget(new QLabel("Outcome"));
    filters->addWidget(outcome);
    filters->addStretch();
    auto* hint = new QLabel("Select runs to lay them on the temperature chart (at most " +
                            QString::number(TemperatureChartWindow::kMostCompared) + ").");
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(counts, 1);
    bottom->addWidget(saveRunsButton);
    auto* layout = new QVBoxLayout(page);
    layout->addLayout(filters);
    layout->addWidget(table, 1);
    layout->addWidget(hint);
    layout->addLayout(bottom);
}

void RunHistoryWindow::buildHealthPage(QWidget* page) {
    healthVerdict = new QLabel;
    healthVerdict->setWordWrap(true);
    healthChart = new HeaterHealthChart;
    healthRule = new QLabel(QString::fromStdString(rule_.explained()));
    healthRule->setWordWrap(true);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(healthVerdict);
    layout->addWidget(healthChart, 1);
    layout->addWidget(healthRule);
}

// Rows can move when runs are added, so the selection is carried over the reload by each run's key
// and looked up again afterwards.
void RunHistoryWindow::historyChanged() {
    std::set<std::pair<qint64, int>> selected;
    for (const RecordedRun& run : selectedRuns()) selected.insert(keyOf(run));
    model_->reload();
    if (!selected.empty()) {
        QItemSelection again;
        // Goes over the rows that pass the filter at this moment; a selected run that is no longer
        // among them drops out of the selection.
        for (int row = 0; row < filter_->rowCount(); ++row) {
            const QModelIndex index = filter_->index(row, 0);
            if (selected.count(keyOf(model_->runAt(filter_->mapToSource(index).row())))) {
                again.select(index, index);
            }
        }
        // One call for all the rows gives one selection signal, so the runs' lines are not read
        // again for each row restored. One cell per run is enough, as the Rows flag widens it to
        // the whole row.
        table->selectionModel()->select(
            again, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    fitDays();
    // Needed although filter() shows the counts too: fitDays() returns before calling it once the
    // operator has chosen the days.
    showCounts();
    healthChart->draw(history_.runs());
    showHealthVerdict();
}

void RunHistoryWindow::showHealth() {
    // The page's index follows from the order of the addTab() calls in the constructor.
    pages->setCurrentIndex(1);
}

// Spans from the first run's day to today, or to the last run's day if that is later, as after the
// clock was set back: a last run on the 9th with today the 8th ends the range on the 9th. This
// takes the history to be in order of time, oldest first.
void RunHistoryWindow::fitDays() {
    if (daysChosen_) return;
    const std::vector<RecordedRun>& runs = history_.runs();
    const QDate today = wallClock_().date();
    // Silences the handlers of both dates, so that filter() runs once below with the two ends in
    // place and not in between with one old end.
    fittingDays_ = true;
    fromDay->setDate(runs.empty() ? today : runs.front().started.date());
    toDay->setDate(runs.empty() ? today : std::max(today, runs.back().started.date()));
    fittingDays_ = false;
    filter();
}

void RunHistoryWindow::filter() {
    filter_->setDays(fromDay->date(), toDay->date());
    filter_->setOutcome(outcome->currentData().toString());
    showCounts();
}

// Rows shown are counted after filtering, runs over the whole history, so this has to run again
// after either changes. Skipped files and lines are mentioned only when there are some.
void RunHistoryWindow::showCounts() {
    const RunHistory::Counts& read = history_.counts();
    QString text = QStringLiteral("%1 of %2 runs shown, from %3 day files.")
                       .arg(filter_->rowCount())
                       .arg(history_.runs().size())
                       .arg(read.dayFiles);
    if (read.filesSkipped > 0) {
        text +=
            QStringLiteral(" Skipped %1 file(s) that are not run records.").arg(read.filesSkipped);
    }
    if (read.linesSkipped > 0) {
        text += QStringLiteral(" Skipped %1 damaged or unfinished line(s).").arg(read.linesSkipped);
    }
    counts->setText(text);
}

void RunHistoryWindow::showHealthVerdict() {
    const HeaterHealth health = judgeHeater(history_.runs(), rule_);
    healthRule->setText(QString::fromStdString(rule_.explained()));
    // No median means too few runs. The number needed is both groups together: with 5 latest and
    // 20 usual runs, the text says how many of 25 there are. Past this point usualMedian is read
    // without a test of its own, so judgeHeater() must set the two together.
    if (!health.latestMedian) {
        // Clears the colour that an earlier warning may have left on the label.
        healthVerdict->setStyleSheet({});
        healthVerdict->setText(
            QStringLiteral("Not enough completed trap runs to judge the heater yet: %1 of %2.")
                .arg(health.runsJudged)
                .arg(rule_.latestRuns + rule_.usualRuns));
        return;
    }
    const QString figures =
        QStringLiteral(
            "The last %1 runs heated at a median %2 °C/s; the %3 before them at %4 °C/s.")
            .arg(rule_.latestRuns)
            .arg(*health.latestMedian, 0, 'f', 2)
            .arg(rule_.usualRuns)
            .arg(*health.usualMedian, 0, 'f', 2);
    if (health.slower) {
        healthVerdict->setStyleSheet("color: rgb(170, 85, 0); font-weight: bold;");
        healthVerdict->setText(QString(HeaterHealthRule::kSlowerWarning) + ". " + figures);
    } else {
        healthVerdict->setStyleSheet({});
        healthVerdict->setText("The heater heats as usual. " + figures);
    }
}

// The selection model promises no order, so the rows are sorted as listed and then the current one
// is moved to the front, the rest keeping their order. Rows 7, 2 and 5 with 5 current become 2, 5,
// 7 and then 5, 2, 7. If the current row is not selected, nothing moves. The first run matters to
// the chart: it alone gets its soak and set points drawn.
std::vector<RecordedRun> RunHistoryWindow::selectedRuns() const {
    QModelIndexList rows = table->selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    const int current = table->currentIndex().row();
    std::stable_partition(rows.begin(), rows.end(),
                          [current](const QModelIndex& row) { return row.row() == current; });
    std::vector<RecordedRun> runs;
    for (const QModelIndex& row : rows) {
        runs.push_back(model_->runAt(filter_->mapToSource(row).row()));
    }
    return runs;
}

void RunHistoryWindow::selectionChanged() {
    const std::vector<RecordedRun> runs = selectedRuns();
    saveRunsButton->setEnabled(!runs.empty());
    std::vector<TemperatureChartWindow::ComparedRun> compared;
    QStringList gone;
    for (const RecordedRun& run : runs) {
        // Counts the runs that could be read, not those tried, so a run whose lines are gone does
        // not use up a place on the chart.
        if (compared.size() == TemperatureChartWindow::kMostCompared) break;
        const auto lines = RunHistory::linesOf(run);
        if (!lines) {
            gone << missing(run);
            continue;
        }
        compared.push_back(
            {nameOf(run), QStringLiteral("#%1").arg(run.run), RunTrace::ofRecord(*lines)});
    }
    // Emitted for an empty selection as well, so that past runs can be taken off the chart again,
    // and ahead of the warning, which does not hold back the runs that were found.
    emit compareRequested(compared);
    if (!gone.isEmpty()) dialogs_.showMessage(BoxKind::Warning, gone.join("\n").toStdString());
}

void RunHistoryWindow::saveRuns() {
    std::vector<RecordedRun> runs = selectedRuns();
    if (runs.empty()) return;
    // The file goes by time whatever column the table is sorted by and whichever run is current.
    std::sort(runs.begin(), runs.end(),
              [](const RecordedRun& a, const RecordedRun& b) { return keyOf(a) < keyOf(b); });
    const std::optional<std::string> path = dialogs_.chooseSaveFile(
        {"Save Runs", "runs-" + wallClock_().toString("yyyyMMdd-HHmmss").toStdString() + ".csv",
         "CSV files (*.csv)"});
    if (!path) return;
    std::string text(RunRecord::kHeader);
    text.append("\r\n");
    for (const RecordedRun& run : runs) {
        const auto lines = RunHistory::linesOf(run);
        // The text is gathered in full before anything is written, so a run that is gone ends the
        // save here without leaving a file that lacks it.
        if (!lines) throw std::runtime_error(missing(run).toStdString());
        for (const RecordLine& line : *lines) {
            text += RunRecord::lineText(
                timeOf(line), line.run,
                {line.event, line.setPoint1, line.setPoint2, line.temperature, line.detail});
        }
    }
    writeWholeFile(*path, text);
}

}  // namespace kyrno
