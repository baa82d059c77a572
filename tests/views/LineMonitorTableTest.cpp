// The line monitor's table as it is on the screen while it follows the lines: only the rows
// added are painted, and what the screen then shows is the table drawn afresh, row for row.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QPaintEvent>
#include <QPushButton>
#include <QRegion>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>
#include <string>
#include <vector>

#include "LineMonitorWindow.h"
#include "RecordingDialogs.h"
#include "SimRuntime.h"

namespace kyrno::testing {
namespace {

// Gathers what a widget is asked to paint.
class PaintedArea : public QObject {
public:
    QRegion region;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) region += static_cast<QPaintEvent*>(event)->region();
        return QObject::eventFilter(watched, event);
    }
};

// The monitor shown, fed detector commands; each refresh is painted as a screen would be.
class MonitorTable : public ::testing::Test {
protected:
    void SetUp() override {
        monitor.show();
        paint();
        monitor.table->viewport()->installEventFilter(&painted);
    }

    // Commands sent, each a row of its own, and the refresh that shows them painted.
    void add(int rows) {
        for (int row = 0; row < rows; ++row, ++sent_) {
            monitor.take(TrafficLine::Detector, TrafficDirection::Sent,
                         "?" + std::to_string(sent_ % 100) + "\r");
        }
        runtime.waitFor(LineMonitorWindow::kRefreshPeriod);
        paint();
    }
    // The window system's events and the paint they bring, which virtual time does not
    // dispatch.
    static void paint() {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    QImage onScreen() const {
        const QWidget* viewport = monitor.table->viewport();
        const QPoint at = viewport->mapTo(&monitor, QPoint());
        return QGuiApplication::primaryScreen()
            ->grabWindow(monitor.winId(), at.x(), at.y(), viewport->width(), viewport->height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }
    QImage drawnAfresh() const {
        return monitor.table->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    int rowHeight() const { return monitor.table->verticalHeader()->defaultSectionSize(); }
    int rowsShown() const { return monitor.table->viewport()->height() / rowHeight(); }

    SimRuntime runtime;
    RecordingDialogs dialogs{runtime};
    LineTraffic traffic;
    LineMonitorWindow monitor{traffic, runtime, dialogs,
                              [] { return QDateTime::fromMSecsSinceEpoch(0); }};
    PaintedArea painted;

private:
    int sent_ = 0;
};

TEST_F(MonitorTable, ShowsWhatTheTableDrawnAfreshShowsWhileItFollows) {
    struct Case {
        const char* name;
        // Rows added at each refresh, in screens, and rows.
        std::vector<std::pair<int, int>> refreshes;
        bool scrolledBack = false;
    };
    const int full = static_cast<int>(LineTraffic::kMaxEntries);
    const std::vector<Case> cases = {
        {"a few rows at a time into the first screen", {{0, 3}, {0, 2}, {0, 4}}},
        {"past the first screen, two rows at a time", {{0, 5}, {1, -6}, {0, 2}, {0, 2}, {0, 2}}},
        {"more than a screen in one refresh", {{0, 4}, {3, 1}, {0, 2}}},
        {"rows dropped at the front by the bound", {{0, full - 3}, {0, 2}, {0, 5}}},
        {"scrolled back, rows added below unseen", {{2, 0}, {0, 3}, {0, 3}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        monitor.clearButton->click();
        paint();
        bool first = true;
        for (const auto& [screens, rows] : c.refreshes) {
            add(screens * rowsShown() + rows);
            if (first && c.scrolledBack) monitor.table->verticalScrollBar()->setValue(1);
            first = false;
            paint();
            ASSERT_EQ(onScreen(), drawnAfresh())
                << "after " << monitor.table->model()->rowCount() << " rows";
        }
        const QScrollBar* scroll = monitor.table->verticalScrollBar();
        if (c.scrolledBack) {
            EXPECT_EQ(scroll->value(), 1) << "moved from where the operator left it";
        } else {
            EXPECT_EQ(scroll->value(), scroll->maximum()) << "the newest row is not shown";
        }
    }
}

TEST_F(MonitorTable, FollowingTheLinesPaintsOnlyTheRowsAdded) {
    add(3 * rowsShown());
    const int width = monitor.table->viewport()->width();
    for (const int rows : {1, 2, 4}) {
        painted.region = QRegion();
        add(rows);
        EXPECT_LE(painted.region.boundingRect().height(), (rows + 1) * rowHeight())
            << rows << " rows added";
        EXPECT_GE(painted.region.boundingRect().height(), rows * rowHeight());
        EXPECT_EQ(painted.region.boundingRect().width(), width);
    }
}

}  // namespace
}  // namespace kyrno::testing
