/*
 * Shows recorded line traffic in a table with counters, and offers pausing, clearing and saving.
 * Bytes go into the traffic at once, but the table learns of them later: the first arrival while
 * the window is visible starts a timer, and its refresh() lets the model's follow() announce what
 * was dropped and added since. The model keeps its own first row number and row count, which may
 * lag behind the traffic between refreshes. Showing the window and clearing the rows refresh
 * without waiting for the timer.
 */
#include "LineMonitorWindow.h"

#include <QAbstractTableModel>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHideEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>

#include "Dialogs.h"
#include "Dispatcher.h"
#include "Runtime.h"
#include "TrafficCellDelegate.h"
#include "TrafficTableView.h"
#include "WholeFile.h"

namespace kyrno {

// The rows of a LineTraffic, followed as they are added and dropped.
class TrafficTableModel : public QAbstractTableModel {
public:
    enum Column { Time, Line, Direction, Hex, Text, Meaning, ColumnCount };

    explicit TrafficTableModel(const LineTraffic& traffic, QObject* parent)
        : QAbstractTableModel(parent), traffic_(traffic) {}

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : rows_;
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : ColumnCount;
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
        static const char* const kTitles[] = {"Time", "Line", "Direction",
                                              "Hex",  "Text", "Meaning"};
        return section >= 0 && section < ColumnCount ? QString(kTitles[section]) : QVariant();
    }

    // Rows are matched to entries by running number, not by position. With 100 as the first number
    // shown, row 5 is number 105; if the traffic now starts at 103, that is its entry 2, and rows
    // 0 to 2 give nothing until follow() removes them.
    QVariant data(const QModelIndex& index, int role) const override {
        // The traffic may have moved on since the rows were last followed.
        const std::deque<TrafficEntry>& entries = traffic_.entries();
        const std::uint64_t number = firstRowNumber_ + static_cast<std::uint64_t>(index.row());
        // The lower bound is tested before the subtraction, which is unsigned and would wrap for a
        // number already dropped.
        if (!index.isValid() || number < traffic_.firstRowNumber() ||
            number - traffic_.firstRowNumber() >= entries.size()) {
            return {};
        }
        // Unlike the index's row, this number stays with its entry when older rows go.
        if (role == TrafficCellDelegate::kRowNumberRole) return QVariant::fromValue(number);
        const TrafficEntry& entry = entries[number - traffic_.firstRowNumber()];
        if (role == Qt::ForegroundRole) return entry.bad ? QColor(Qt::red) : QVariant();
        // The whole meaning, should the column be narrower than it.
        if (role == Qt::ToolTipRole && index.column() == Meaning) {
            return QString::fromStdString(entry.meaning);
        }
        if (role != Qt::DisplayRole) return {};
        switch (index.column()) {
            case Time:
                return entry.at().toString("HH:mm:ss.zzz");
            case Line:
                return QString(trafficLineName(entry.line));
            case Direction:
                return entry.direction == TrafficDirection::Sent ? "sent" : "received";
            case Hex:
                return QString::fromStdString(LineTraffic::hex(entry.bytes));
            case Text:
                return QString::fromStdString(LineTraffic::printable(entry.bytes));
            case Meaning:
                return QString::fromStdString(entry.meaning);
            default:
                return {};
        }
    }

    // Catches up with the traffic: rows dropped at the front, rows added at the back. Returns
    // whether rows were added.
    bool follow() {
        const std::uint64_t first = traffic_.firstRowNumber();
        const int rows = static_cast<int>(traffic_.entries().size());
        const auto dropped = static_cast<qsizetype>(first - firstRowNumber_);
        // Nothing shown is left, as after a clear or a long time hidden. With 50 rows from number
        // 100 and the traffic now starting at 160, 60 were dropped, more than there are to remove,
        // so the model starts afresh.
        if (dropped > 0 && dropped >= rows_) {
            beginResetModel();
            firstRowNumber_ = first;
            rows_ = rows;
            endResetModel();
            return rows > 0;
        }
        if (dropped > 0) {
            // Qt needs the begin call before the rows change and the end call after. The first
            // number and the count move together between the two, so the remaining rows still find
            // their own entries.
            beginRemoveRows({}, 0, static_cast<int>(dropped) - 1);
            firstRowNumber_ = first;
            rows_ -= static_cast<int>(dropped);
            endRemoveRows();
        }
        // The traffic's first number plus its count never falls, so after the removal rows cannot
        // be below rows_.
        if (rows == rows_) return false;
        // Both ends are inclusive: going from 40 rows to 45 inserts 40 to 44.
        beginInsertRows({}, rows_, rows - 1);
        rows_ = rows;
        endInsertRows();
        return true;
    }

private:
    // Held by reference, so the traffic must outlive the model.
    const LineTraffic& traffic_;
    // The number of the first row shown, and how many are shown.
    std::uint64_t firstRowNumber_ = 0;
    int rows_ = 0;
};

LineMonitorWindow::LineMonitorWindow(LineTraffic& traffic, Runtime& runtime, Dialogs& dialogs,
                                     std::function<QDateTime()> wallClock, QWidget* parent)
    : QWidget(parent, Qt::Window),
      runtime_(runtime),
      dialogs_(dialogs),
      wallClock_(std::move(wallClock)),
      traffic_(traffic) {
    setObjectName("LineMonitor");
    setWindowTitle("Line Monitor");
    // Wide enough for the longest meaning (a keypad-lock write's, with its CRC) at the
    // default font.
    resize(1140, 520);

    model_ = new TrafficTableModel(traffic_, this);
    table = new TrafficTableView(this);
    table->setModel(model_);
    table->setItemDelegate(new TrafficCellDelegate(table));
    table->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setWordWrap(false);
    // Rows of one height let the view place ten thousand rows without measuring each.
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 4);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    // In the order of the Column values; the last column, Meaning, has no width here because it
    // stretches over what is left.
    const int widths[] = {100, 80, 70, 200, 110};
    for (int column = 0; column < static_cast<int>(std::size(widths)); ++column) {
        table->setColumnWidth(column, widths[column]);
    }

    counters = new QLabel(this);
    pauseButton = new QPushButton("Pause", this);
    pauseButton->setCheckable(true);
    clearButton = new QPushButton("Clear", this);
    saveButton = new QPushButton("Save...", this);
    // This also runs when hideEvent() unchecks the button, which is how closing the window resumes
    // the traffic.
    connect(pauseButton, &QPushButton::toggled, this,
            [this](bool paused) { traffic_.setPaused(paused); });
    connect(clearButton, &QPushButton::clicked, this,
            [this] { runtime_.dispatcher().run([this] { clearRows(); }); });
    connect(saveButton, &QPushButton::clicked, this,
            [this] { runtime_.dispatcher().run([this] { saveAs(); }); });

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(counters, 1);
    buttons->addWidget(pauseButton);
    buttons->addWidget(clearButton);
    buttons->addWidget(saveButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(table, 1);
    layout->addLayout(buttons);
    showCounters();
}

LineMonitorWindow::~LineMonitorWindow() {
    // The timer's callback uses this window, so a pending one must not outlive it.
    runtime_.cancelTimer(refreshTimer_);
}

void LineMonitorWindow::take(TrafficLine line, TrafficDirection direction, std::string_view bytes) {
    traffic_.take(wallClock_(), line, direction, bytes);
    trafficAdded();
}

void LineMonitorWindow::trafficAdded() {
    // No timer is needed while hidden, since showEvent() catches up.
    if (!isVisible()) return;
    // Zero means that no refresh is pending. Later arrivals within the period find the timer set
    // and are covered by the same refresh.
    if (refreshTimer_ == 0) {
        refreshTimer_ = runtime_.startTimer(kRefreshPeriod, [this] {
            // Cleared first, so that the next arrival can start a new timer.
            refreshTimer_ = 0;
            refresh();
        });
    }
}

void LineMonitorWindow::refresh() {
    const QScrollBar* scroll = table->verticalScrollBar();
    // Read before follow() changes the rows, because it has to tell where the operator was until
    // now.
    const bool atEnd = scroll->value() == scroll->maximum();
    const bool added = model_->follow();
    showCounters();
    // Following the newest rows, unless the operator scrolled back to read.
    if (atEnd && added) table->scrollToBottom();
}

// Opened, the table catches up with all the traffic gathered meanwhile.
void LineMonitorWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refresh();
}

// Closed, the pause goes with it: the traffic gathers on while the lines are open.
void LineMonitorWindow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // A spontaneous hide comes from the window system, as when minimising, and leaves the pause in
    // place.
    if (!event->spontaneous()) pauseButton->setChecked(false);
}

void LineMonitorWindow::showCounters() {
    counters->setText(
        QStringLiteral("Detector: %1\nController: %2")
            .arg(QString::fromStdString(traffic_.countersText(TrafficLine::Detector)),
                 QString::fromStdString(traffic_.countersText(TrafficLine::Controller))));
}

void LineMonitorWindow::clearRows() {
    // Clearing moves the traffic's first number past the old rows, which makes follow() reset the
    // table.
    traffic_.clear();
    refresh();
}

void LineMonitorWindow::saveAs() {
    const std::optional<std::string> path = dialogs_.chooseSaveFile(
        {"Save Line Traffic",
         "line-traffic-" + wallClock_().toString("yyyyMMdd-HHmmss").toStdString() + ".txt",
         "Text files (*.txt)"});
    if (!path) return;
    // Built after the choice, so the file holds the rows kept at that moment, while the suggested
    // name carries the time the question was put.
    const std::string text = traffic_.text();
    writeWholeFile(*path, text);
}

}  // namespace kyrno
