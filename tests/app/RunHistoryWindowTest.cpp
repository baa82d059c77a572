// The run history as an operator uses it: runs of every outcome recorded by the window, then
// listed; past runs laid on the temperature chart and saved; a heater slowing run by run told
// in the status bar at the run the rule names and not before.
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineSeries>
#include <QPushButton>
#include <QStatusBar>
#include <QSvgRenderer>
#include <QTabWidget>
#include <QTableView>
#include <set>

#include "Cal3300.h"
#include "HeaterHealthChart.h"
#include "PanelHarness.h"
#include "RunHistoryModel.h"
#include "RunHistoryWindow.h"
#include "StatusLight.h"
#include "TemperatureChartWindow.h"

namespace kyrno::testing {
namespace {

using namespace std::chrono_literals;

// The accessory in use with a 10 s soak, the controller link open; extra settings go in the
// config's own sections.
class HistoryRig {
public:
    explicit HistoryRig(const std::string& extraConfig = {}) {
        panel.writeConfig(
            "[Kyrno]\r\nComPort=1\r\nUseCal3300=1\r\n[CAL3300]\r\nComPort=2\r\nTime=10\r\n" +
            extraConfig);
        panel.dialogs.setCloseAfter(300ms);
        panel.start();
        panel.run(5s);
        form().OpenCOM1->trigger();
    }

    TMivraForm& form() { return *panel.form; }

    void runUntil(const std::function<bool()>& done, Duration limit = 15min) {
        const TimePoint end = panel.runtime.now() + limit;
        while (!done() && panel.runtime.now() < end) panel.run(100ms);
    }
    void heatFor(Duration length) { panel.run(length); }
    // The trap goes in; its run starts.
    void trapIn() {
        panel.detector.setTrapInserted(true);
        runUntil([&] { return form().pdsLighttHeat->lit(); }, 60s);
        ASSERT_TRUE(form().pdsLighttHeat->lit()) << "no run started";
    }
    // The run goes on to its end of analysis, then the trap comes out.
    void finishRun() {
        runUntil([&] { return form().endOfSeq(); });
        ASSERT_TRUE(form().endOfSeq()) << "the run never ended";
        panel.detector.setTrapInserted(false);
        panel.run(12s);
    }
    void wholeRun() {
        ASSERT_NO_FATAL_FAILURE(trapIn());
        ASSERT_NO_FATAL_FAILURE(finishRun());
    }

    RunHistoryWindow& openHistory() {
        form().RunHistory1->trigger();
        return *form().runHistoryWindow();
    }
    // A column of the list as shown, top row first.
    static std::vector<std::string> column(const RunHistoryWindow& history, int column) {
        const QAbstractItemModel& rows = *history.table->model();
        std::vector<std::string> shown;
        for (int row = 0; row < rows.rowCount(); ++row) {
            shown.push_back(rows.index(row, column).data().toString().toStdString());
        }
        return shown;
    }
    static double figure(const RunHistoryWindow& history, int row, int column) {
        return history.table->model()->index(row, column).data().toString().toDouble();
    }
    QString recordFolder() const { return panel.folder.filePath("run-records"); }

    PanelHarness panel;
};

void saveScreenshot(QWidget& window, const char* name) {
    // The charts lay themselves out in posted events.
    QCoreApplication::sendPostedEvents();
    QDir().mkpath(KYRNO_SCREENSHOT_DIR);
    window.grab().save(QString(KYRNO_SCREENSHOT_DIR) + "/" + name);
}

TEST(RunHistoryScenario, RunsOfEveryOutcomeAreListedNewestFirstWithTheirFigures) {
    HistoryRig rig;
    ASSERT_TRUE(rig.form().ready());
    ASSERT_NO_FATAL_FAILURE(rig.wholeRun());

    ASSERT_NO_FATAL_FAILURE(rig.trapIn());
    rig.heatFor(5s);
    rig.form().Abort1->trigger();
    ASSERT_NO_FATAL_FAILURE(rig.finishRun());

    ASSERT_NO_FATAL_FAILURE(rig.trapIn());
    rig.heatFor(5s);
    rig.panel.detector.setTrapInserted(false);
    rig.runUntil([&] { return rig.form().endOfSeq(); });
    rig.panel.run(12s);

    ASSERT_NO_FATAL_FAILURE(rig.trapIn());
    rig.panel.controller.setExceptionReplies(true);
    rig.heatFor(20s);
    rig.panel.controller.setExceptionReplies(false);
    ASSERT_NO_FATAL_FAILURE(rig.finishRun());

    ASSERT_NO_FATAL_FAILURE(rig.trapIn());
    rig.heatFor(10s);
    rig.panel.hub.unplug(2);
    rig.heatFor(5s);
    rig.panel.detector.setTrapInserted(false);
    rig.panel.hub.connect(2, rig.panel.controller);
    rig.form().OpenCOM1->trigger();
    ASSERT_TRUE(rig.form().ready());

    const RunHistoryWindow& history = rig.openHistory();
    EXPECT_EQ(HistoryRig::column(history, RunHistoryModel::Outcome),
              (std::vector<std::string>{"line lost", "controller error ERR2", "trap removed",
                                        "aborted by the operator", "completed"}));
    EXPECT_EQ(HistoryRig::column(history, RunHistoryModel::Run),
              (std::vector<std::string>{"5", "4", "3", "2", "1"}));
    EXPECT_EQ(HistoryRig::column(history, RunHistoryModel::Kind),
              std::vector<std::string>(5, "trap"));
    EXPECT_EQ(HistoryRig::column(history, RunHistoryModel::SetPoint1),
              std::vector<std::string>(5, "450.0"));
    EXPECT_EQ(HistoryRig::column(history, RunHistoryModel::SetPoint2),
              std::vector<std::string>(5, "40.0"));

    // The completed run: the simulated heater's 10 degrees a second, the last degrees slower
    // as the trap closes in on 450; a soak of 180 ticks of 55 ms; the cool-down to set point 2
    // at 5 degrees a second.
    const int completed = 4;
    EXPECT_NEAR(HistoryRig::figure(history, completed, RunHistoryModel::ToSetPoint1), 55, 5);
    EXPECT_NEAR(HistoryRig::figure(history, completed, RunHistoryModel::HeatingRate), 10, 0.2);
    EXPECT_NEAR(HistoryRig::figure(history, completed, RunHistoryModel::Soak), 10, 1);
    EXPECT_NEAR(HistoryRig::figure(history, completed, RunHistoryModel::Peak), 451, 2);
    EXPECT_NEAR(HistoryRig::figure(history, completed, RunHistoryModel::CoolDown), 90, 15);
    // Aborted while heating: never at set point 1, no soak.
    for (const int stopped : {2, 3}) {
        EXPECT_EQ(history.table->model()->index(stopped, RunHistoryModel::ToSetPoint1).data(),
                  QVariant());
        EXPECT_EQ(history.table->model()->index(stopped, RunHistoryModel::Soak).data(), QVariant());
    }
    EXPECT_EQ(history.counts->text(), "5 of 5 runs shown, from 1 day files.");

    // The outcome filter, and the list in another order by a click on a column's header.
    history.outcome->setCurrentIndex(history.outcome->findText("controller error"));
    EXPECT_EQ(HistoryRig::column(history, RunHistoryModel::Run), std::vector<std::string>{"4"});
    history.outcome->setCurrentIndex(0);
    history.table->sortByColumn(RunHistoryModel::Outcome, Qt::AscendingOrder);
    EXPECT_EQ(HistoryRig::column(history, RunHistoryModel::Run),
              (std::vector<std::string>{"2", "1", "4", "5", "3"}));

    // The program ended mid-run: that run's outcome says so.
    ASSERT_NO_FATAL_FAILURE(rig.trapIn());
    rig.heatFor(5s);
    rig.form().endProgram();
    rig.panel.run(20s);
    rig.form().FormDestroy();
    RunHistory read;
    read.setFolder(rig.recordFolder().toStdString());
    read.update();
    ASSERT_EQ(read.runs().size(), 6u);
    EXPECT_EQ(read.runs().back().outcome, "program ended");
}

// Runs heating at 10 degrees a second, then each at 85 % of the one before: with the last three
// judged against the five before and a bound of 80 %, the third slow run is the first whose
// median is below it (8.5, 7.2 and 6.1 degrees a second); the second's median is 8.5.
TEST(RunHistoryScenario, AHeaterSlowingRunByRunIsToldAtTheRunTheRuleNamesAndNotBefore) {
    HistoryRig rig("[HeaterHealth]\r\nLatestRuns=3\r\nUsualRuns=5\r\nSlowerPercent=80\r\n");
    ASSERT_TRUE(rig.form().ready());
    const int height = rig.form().height();
    std::vector<bool> told;
    double rate = 10;
    for (int run = 1; run <= 9; ++run) {
        if (run > 6) rate *= 0.85;
        rig.panel.controller.setHeatingRate(rate);
        ASSERT_NO_FATAL_FAILURE(rig.wholeRun());
        told.push_back(rig.form().statusBar()->isVisible());
    }
    EXPECT_EQ(told,
              (std::vector<bool>{false, false, false, false, false, false, false, false, true}));
    EXPECT_EQ(rig.panel.dialogs.texts(), std::vector<std::string>(9, "Please remove sample trap"))
        << "never a box of its own";
    EXPECT_TRUE(rig.form().heaterWarning->isVisible());
    EXPECT_TRUE(rig.form().heaterWarning->text().contains(HeaterHealthRule::kSlowerWarning));
    // The client area keeps its height; the warning adds to the window's.
    EXPECT_EQ(rig.form().clientHeight(), TMivraForm::kHeightWithTesq);
    EXPECT_GT(rig.form().height(), height);

    // Its link opens the history's health page, which says the same, with the figures.
    emit rig.form().heaterWarning->linkActivated("health");
    RunHistoryWindow& history = *rig.form().runHistoryWindow();
    ASSERT_TRUE(history.isVisible());
    EXPECT_EQ(history.pages->currentIndex(), 1);
    EXPECT_TRUE(history.healthVerdict->text().startsWith(HeaterHealthRule::kSlowerWarning));
    EXPECT_TRUE(history.healthRule->text().contains("last 3 completed trap runs"));
    ASSERT_EQ(history.healthChart->rateSeries()->count(), 9);
    // The rates measured are the heater's.
    EXPECT_NEAR(history.healthChart->rateSeries()->at(0).y(), 10, 0.2);
    EXPECT_NEAR(history.healthChart->rateSeries()->at(8).y(), 10 * 0.85 * 0.85 * 0.85, 0.2);
    saveScreenshot(history, "run-history-heater-health.png");
    saveScreenshot(rig.form(), "main-window-heater-warning.png");

    // Kept in config.ini for the next start.
    rig.panel.exitProgram();
    EXPECT_NE(rig.panel.readConfig().find(
                  "[HeaterHealth]\r\nLatestRuns=3\r\nUsualRuns=5\r\nSlowerPercent=80\r\n"),
              std::string::npos);
}

TEST(RunHistoryScenario, SelectedRunsAreLaidOnTheChartUnderTheCurrentRunAndSaved) {
    HistoryRig rig;
    ASSERT_TRUE(rig.form().ready());
    for (const double rate : {10.0, 7.0, 5.0}) {
        rig.panel.controller.setHeatingRate(rate);
        ASSERT_NO_FATAL_FAILURE(rig.wholeRun());
    }
    ASSERT_NO_FATAL_FAILURE(rig.trapIn());
    rig.heatFor(20s);

    RunHistoryWindow& history = rig.openHistory();
    // The running one is listed too.
    EXPECT_EQ(HistoryRig::column(history, RunHistoryModel::Outcome).front(), "in progress");
    QTableView& table = *history.table;
    table.setCurrentIndex(table.model()->index(2, 0));
    for (const int row : {1, 2, 3}) {
        table.selectionModel()->select(table.model()->index(row, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    TemperatureChartWindow* chart = rig.form().temperatureChart();
    ASSERT_NE(chart, nullptr) << "the chart opens to show them";
    ASSERT_TRUE(chart->isVisible());
    ASSERT_EQ(chart->comparedSeries().size(), 3u);
    // The current row first (run 2, at 7 degrees a second), then the others as listed: run 3
    // (5 degrees a second), run 1 (10).
    EXPECT_TRUE(chart->comparedSeries()[0]->name().startsWith("#2 03-04 09:"));
    EXPECT_TRUE(chart->comparedSeries()[1]->name().startsWith("#3 "));
    EXPECT_TRUE(chart->comparedSeries()[2]->name().startsWith("#1 "));
    EXPECT_EQ(chart->comparedSetPoint1Series()->name(), "#2 SP1");
    std::set<QRgb> colours;
    for (QLineSeries* series : chart->comparedSeries()) {
        EXPECT_GT(series->count(), 60);
        colours.insert(series->pen().color().rgb());
    }
    EXPECT_EQ(colours.size(), 3u);
    EXPECT_NE(colours.count(chart->temperatureSeries()->pen().color().rgb()), 1u);
    ASSERT_NE(chart->comparedSetPoint1Series(), nullptr);
    EXPECT_EQ(chart->comparedSetPoint1Series()->at(0).y(), 450);
    ASSERT_NE(chart->comparedSoakSeries(), nullptr);
    const QList<QAbstractSeries*> drawn = chart->chart()->series();
    for (QLineSeries* series : chart->comparedSeries()) {
        EXPECT_LT(drawn.indexOf(series), drawn.indexOf(chart->temperatureSeries()))
            << "the current run is drawn over the past ones";
    }
    // Time counts from each run's start: the slowest run reached set point 1 last.
    const auto reached = [](const QLineSeries& series) {
        for (const QPointF& point : series.points()) {
            if (point.y() >= 450) return point.x();
        }
        return -1.0;
    };
    EXPECT_LT(reached(*chart->comparedSeries()[2]), reached(*chart->comparedSeries()[0]));
    EXPECT_LT(reached(*chart->comparedSeries()[0]), reached(*chart->comparedSeries()[1]));
    saveScreenshot(*chart, "temperature-chart-three-runs-compared.png");
    saveScreenshot(history, "run-history.png");

    // The chart as a picture and a drawing.
    QDir out(rig.panel.folder.path());
    rig.panel.dialogs.answerSaveDialog(out.filePath("chart.png").toStdString());
    chart->saveButton->click();
    rig.panel.dialogs.answerSaveDialog(out.filePath("chart.svg").toStdString());
    chart->saveButton->click();
    const QImage image(out.filePath("chart.png"));
    EXPECT_GE(image.width(), 400);
    const QSvgRenderer drawing(out.filePath("chart.svg"));
    ASSERT_TRUE(drawing.isValid());
    // The chart's shape, in the drawing's own units.
    const QSize shown = chart->chart()->scene()->views().front()->size();
    EXPECT_NEAR(double(drawing.defaultSize().width()) / drawing.defaultSize().height(),
                double(shown.width()) / shown.height(), 0.01);

    // The selected runs as one run record, read back as the same runs.
    QDir().mkpath(out.filePath("saved"));
    rig.panel.dialogs.answerSaveDialog(out.filePath("saved/runs.csv").toStdString());
    history.saveRunsButton->click();
    RunHistory saved;
    saved.setFolder(out.filePath("saved").toStdString());
    saved.update();
    ASSERT_EQ(saved.runs().size(), 3u);
    for (std::size_t index = 0; index < 3; ++index) {
        const RecordedRun& original = rig.form().runHistory().runs()[index];
        EXPECT_EQ(saved.runs()[index].started, original.started);
        EXPECT_EQ(saved.runs()[index].outcome, original.outcome);
        EXPECT_EQ(saved.runs()[index].heatingRate, original.heatingRate);
    }
    EXPECT_EQ(saved.counts().linesSkipped, 0);
    EXPECT_EQ(rig.panel.dialogs.texts(), std::vector<std::string>(3, "Please remove sample trap"));
}

TEST(RunHistoryScenario, TheListFollowsNewRunsKeepingTheSelectionAndTellsWhatItSkipped) {
    HistoryRig rig;
    ASSERT_TRUE(rig.form().ready());
    QFile foreign(rig.recordFolder() + "/2031-03-01.csv");
    QDir().mkpath(rig.recordFolder());
    ASSERT_TRUE(foreign.open(QIODevice::WriteOnly));
    foreign.write("name,address\r\n");
    foreign.close();
    ASSERT_NO_FATAL_FAILURE(rig.wholeRun());

    RunHistoryWindow& history = rig.openHistory();
    history.table->selectRow(0);
    ASSERT_NO_FATAL_FAILURE(rig.wholeRun());
    EXPECT_EQ(HistoryRig::column(history, RunHistoryModel::Run),
              (std::vector<std::string>{"2", "1"}));
    ASSERT_EQ(history.selectedRuns().size(), 1u);
    EXPECT_EQ(history.selectedRuns().front().run, 1);
    EXPECT_EQ(history.counts->text(),
              "2 of 2 runs shown, from 1 day files. Skipped 1 file(s) that are not run records.");
}

}  // namespace
}  // namespace kyrno::testing
