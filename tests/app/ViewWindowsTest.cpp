/*
 * Runs the panel's form against simulated serial lines on virtual time and checks its two View
 * menu windows, the temperature chart and the line monitor. The fixture starts a configured panel,
 * and helpers then open the windows, open comms and carry a trap run to its end. What a window
 * shows is compared with an independent record: the form's run trace, the spied run events, the
 * port hub's list of writes or the simulated controller's requests. Windows are created on first
 * opening and reused afterwards, so references to them stay good after a close. Time moves when a
 * test runs the harness or triggers an action that waits, so the order of opening, running and
 * reading decides what a test sees.
 */
#include <gtest/gtest.h>

#include <QAreaSeries>
#include <QChart>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QLineSeries>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScatterSeries>
#include <QSignalSpy>
#include <QTableView>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

#include "Cal3300Registers.h"
#include "LineMonitorWindow.h"
#include "PanelHarness.h"
#include "RecordingDialogs.h"
#include "SimRuntime.h"
#include "StatusLight.h"
#include "TemperatureChartWindow.h"

namespace kyrno::testing {
namespace {

// The panel with the accessory in use (detector on port 1, heater controller on port 2, a soak
// of 45 s at 450 degrees, standby at 40), and the View menu's two windows.
class Views : public ::testing::Test {
protected:
    void SetUp() override { start(panel); }

    // Static and given its harness, so that a test can bring up a second panel in the same way,
    // with another soak time if it needs one.
    static void start(PanelHarness& harness, int soakSeconds = 45) {
        // The settings are written before start(), so that the form comes up with the controller
        // in use and the soak time asked for.
        harness.writeConfig(
            "[Kyrno]\r\nComPort=1\r\nUseCal3300=1\r\n[CAL3300]\r\nComPort=2\r\nTime=" +
            std::to_string(soakSeconds) + "\r\n");
        harness.dialogs.setCloseAfter(milliseconds(300));
        harness.start();
        harness.run(seconds(5));
    }

    TMivraForm& form() { return *panel.form; }
    // The form's pointer is null until the action first fires, so the trigger must come before the
    // dereference.
    TemperatureChartWindow& openChart() {
        form().TemperatureChart1->trigger();
        return *form().temperatureChart();
    }
    LineMonitorWindow& openMonitor() {
        form().LineMonitor1->trigger();
        return *form().lineMonitor();
    }
    // Readiness is checked straight after the trigger, so the whole opening exchange has to take
    // place inside it. A failed ASSERT leaves this helper but not the test that called it.
    static void openComms(PanelHarness& harness) {
        harness.form->OpenCOM1->trigger();
        ASSERT_TRUE(harness.form->ready()) << "the controller never came ready";
    }
    // Steps virtual time by 100 ms and tests the condition before each step, so a condition
    // already true costs no time. Running into the limit is silent: callers must check the
    // condition again afterwards. A state that comes and goes within one step can be missed.
    static void runUntil(PanelHarness& harness, const std::function<bool()>& done,
                         Duration limit = std::chrono::minutes(10)) {
        const TimePoint end = harness.runtime.now() + limit;
        while (!done() && harness.runtime.now() < end) harness.run(milliseconds(100));
    }
    // The trap goes in and its run goes on until its end of analysis.
    static void wholeRun(PanelHarness& harness) {
        TMivraForm& form = *harness.form;
        harness.detector.setTrapInserted(true);
        // The light must first be seen lit. Waiting at once for it to go out would succeed before
        // the run had begun.
        runUntil(
            harness, [&] { return form.pdsLighttHeat->lit(); }, seconds(60));
        ASSERT_TRUE(form.pdsLighttHeat->lit()) << "no run started";
        runUntil(harness, [&] { return !form.pdsLighttHeat->lit(); });
        ASSERT_FALSE(form.pdsLighttHeat->lit()) << "the run never ended";
    }

    // gtest builds a new fixture for each test, so no run, traffic or dialog answer carries over
    // from one test to the next.
    PanelHarness panel;
};

// The captions as shown, without the mnemonics' marks.
std::vector<QString> titles(const QList<QAction*>& actions) {
    std::vector<QString> texts;
    for (const QAction* action : actions) texts.push_back(QString(action->text()).remove('&'));
    return texts;
}

// The rows of one line and direction, oldest first.
std::vector<TrafficEntry> rowsOf(const LineMonitorWindow& monitor, TrafficLine line,
                                 TrafficDirection direction) {
    // The entries are copied, so the result stays as it was while the monitor goes on taking
    // frames or drops old ones. Their order is that of the traffic list.
    std::vector<TrafficEntry> rows;
    for (const TrafficEntry& entry : monitor.traffic().entries()) {
        if (entry.line == line && entry.direction == direction) rows.push_back(entry);
    }
    return rows;
}

// rfind with position 0 can match only at the start of the text, which makes this a test for a
// prefix. An empty list of rows gives false.
bool anyMeaning(const std::vector<TrafficEntry>& rows, const std::string& prefix) {
    return std::any_of(rows.begin(), rows.end(),
                       [&](const TrafficEntry& row) { return row.meaning.rfind(prefix, 0) == 0; });
}

// Writes to the controller's keypad command register the controller heard.
std::size_t keypadWrites(const Cal3300Sim& controller) {
    return static_cast<std::size_t>(
        std::count_if(controller.requests().begin(), controller.requests().end(),
                      [](const Cal3300Sim::Request& request) {
                          // Function 6 is the Modbus write of a single register. The value written
                          // is not looked at, so repeats of the same command are counted as well.
                          return request.function == 6 && request.number == cal3300::kKeypadCommand;
                      }));
}

TEST_F(Views, TheViewMenuStandsBetweenFileAndHelpAndOpensEachWindowOnce) {
    const QList<QAction*> menus = form().menuBar()->actions();
    ASSERT_EQ(titles(menus), (std::vector<QString>{"File", "View", "Help"}));
    // The empty title is an action without text, which counts as an entry of its own between Reset
    // and Exit.
    EXPECT_EQ(titles(menus[0]->menu()->actions()),
              (std::vector<QString>{"Keep on top", "Use Tesq", "Reset", "", "Exit"}));
    EXPECT_EQ(titles(menus[1]->menu()->actions()),
              (std::vector<QString>{"Temperature Chart", "Line Monitor", "Run History",
                                    "Remote Access..."}));
    EXPECT_EQ(titles(menus[2]->menu()->actions()), std::vector<QString>{"About"});
    EXPECT_EQ(form().temperatureChart(), nullptr) << "made when first opened";
    EXPECT_EQ(form().lineMonitor(), nullptr);

    TemperatureChartWindow& chart = openChart();
    LineMonitorWindow& monitor = openMonitor();
    EXPECT_TRUE(chart.isVisible());
    EXPECT_TRUE(monitor.isVisible());
    EXPECT_EQ(chart.windowTitle(), "Temperature Chart");
    EXPECT_EQ(monitor.windowTitle(), "Line Monitor");
    EXPECT_EQ(chart.chart()->title(), "No run yet");
    chart.close();
    monitor.close();
    // The addresses are compared: closing must hide the window and not delete it, or the
    // references taken above would dangle.
    EXPECT_EQ(&openChart(), &chart) << "opened again, the same window";
    EXPECT_EQ(&openMonitor(), &monitor);
    EXPECT_TRUE(panel.dialogs.boxes().empty());
}

TEST_F(Views, TheChartDrawsAWholeTrapRunAsItGoesAndKeepsItUntilTheNextRunStarts) {
    // The spy has to exist before the run starts, or its list would lack the first events. Of each
    // event's arguments, 0 is the time, 2 the kind and 5 the temperature.
    QSignalSpy events(&form(), &TMivraForm::runEvent);
    TemperatureChartWindow& chart = openChart();
    openComms(panel);
    panel.detector.setTrapInserted(true);
    runUntil(panel, [&] { return form().ApdsLightSTime->lit(); });
    ASSERT_TRUE(form().ApdsLightSTime->lit());
    // Counted while the run is still going, which shows that points are added live and not drawn
    // in one go at the end.
    const int drawnBeforeSoak = chart.temperatureSeries()->count();
    EXPECT_GT(drawnBeforeSoak, 5) << "readings are drawn as they arrive";
    EXPECT_EQ(chart.soakSeries()->upperSeries()->count(), 4) << "the soak is shaded as it goes";
    runUntil(panel, [&] { return !form().pdsLighttHeat->lit(); });

    // Every reading of the run is drawn, where and as it was read.
    std::vector<float> readings;
    for (const QList<QVariant>& event : events) {
        // The signal carries events of several kinds; only the temperature ones have a point on
        // the curve.
        if (event.at(2).value<RunEvent>() == RunEvent::Temperature) {
            readings.push_back(event.at(5).toFloat());
        }
    }
    const QList<QPointF> points = chart.temperatureSeries()->points();
    // The sizes must agree before the loop uses one index for both lists.
    ASSERT_EQ(points.size(), static_cast<qsizetype>(readings.size()));
    for (qsizetype index = 0; index < points.size(); ++index) {
        // The chart holds its points as doubles while the reading was a float, so the point is
        // narrowed back before the two are compared.
        ASSERT_FLOAT_EQ(static_cast<float>(points[index].y()), readings[index]);
    }
    EXPECT_NEAR(*std::max_element(readings.begin(), readings.end()), 450, 1);
    EXPECT_GT(points.last().x(), points.first().x());
    EXPECT_LE(points.last().x(), chart.timeAxis()->max());
    EXPECT_GE(chart.temperatureAxis()->max(), 450);

    // Set points as level lines over the whole run.
    for (const QPointF& point : chart.setPoint1Series()->points()) EXPECT_EQ(point.y(), 450);
    for (const QPointF& point : chart.setPoint2Series()->points()) EXPECT_EQ(point.y(), 40);
    // The set point lines reach to the last second of the trace, which may lie beyond the last
    // temperature reading.
    EXPECT_DOUBLE_EQ(chart.setPoint1Series()->points().last().x(), form().runTrace().lastSeconds());

    // The soak shaded over its 45 periods of 990 ms, from the bottom of the chart to its top.
    const QList<QPointF> soak = chart.soakSeries()->upperSeries()->points();
    ASSERT_EQ(soak.size(), 4);
    // 45 x 0.99 s = 44.55 s. Points 1 and 2 are the two ends of the shade's top edge, so their
    // distance in x is the length of the soak; one second either way is allowed.
    EXPECT_NEAR(soak[2].x() - soak[1].x(), 44.55, 1.0);
    EXPECT_EQ(soak[1].y(), chart.temperatureAxis()->max());
    EXPECT_EQ(soak[0].y(), chart.temperatureAxis()->min());

    for (const RunEvent event : {RunEvent::RunStart, RunEvent::SoakStart, RunEvent::SoakEnd,
                                 RunEvent::TemperatureDown, RunEvent::EndOfAnalysis}) {
        QScatterSeries* marks = chart.marksOf(event);
        // marksOf gives null for a kind of event that has not happened in the run, so this must be
        // fatal before the pointer is used.
        ASSERT_NE(marks, nullptr) << eventText(event);
        EXPECT_EQ(marks->count(), 1) << eventText(event);
        EXPECT_EQ(marks->name().toStdString(), eventText(event));
    }
    EXPECT_NEAR(chart.marksOf(RunEvent::SoakStart)->at(0).y(), 450, 5)
        << "marked on the temperature";
    const auto runStart = std::find_if(events.begin(), events.end(), [](const auto& event) {
        // The lambda's parameter is auto, so value is a dependent name and needs the template
        // keyword to be parsed as a member template.
        return event.at(2).template value<RunEvent>() == RunEvent::RunStart;
    });
    // Without a run start there would be nothing to dereference for the title's time below.
    ASSERT_NE(runStart, events.end());
    EXPECT_EQ(
        chart.chart()->title(),
        "Run 1, trap, started " + runStart->at(0).toDateTime().toString("HH:mm:ss") + ", ended");

    // After the run, and with the trap out, the chart still shows it.
    panel.detector.setTrapInserted(false);
    panel.run(seconds(30));
    // points is a copy taken at the end of the run, so it can stand as the reference here and
    // again once the next run has replaced the series.
    EXPECT_EQ(chart.temperatureSeries()->points(), points);
    EXPECT_TRUE(chart.chart()->title().endsWith(", ended"));

    // The next trap starts the next run: the last one goes.
    panel.detector.setTrapInserted(true);
    runUntil(
        panel, [&] { return form().pdsLighttHeat->lit(); }, seconds(60));
    // The light only tells that the run has started; three more seconds give the new curve the
    // readings checked below.
    panel.run(seconds(3));
    EXPECT_TRUE(chart.chart()->title().startsWith("Run 2, trap"));
    ASSERT_GT(chart.temperatureSeries()->count(), 0);
    // Had the new run been added to the old curve, its last point would lie beyond the 100 s that
    // the first run took.
    EXPECT_LT(chart.temperatureSeries()->points().last().x(), 15) << "times from the new start";
    EXPECT_GT(points.last().x(), 100);
    // The new run has not reached its soak, so the old mark must be gone altogether, not left as
    // an empty series.
    EXPECT_EQ(chart.marksOf(RunEvent::SoakStart), nullptr);
    EXPECT_EQ(chart.soakSeries()->upperSeries()->count(), 0);
}

// The controller is not polled while its keypad is locked for a write (about 7 s): the chart
// draws no line across those stretches but shades each as a controller write.
TEST_F(Views, TheChartDrawsNoLineAcrossAStretchWithoutReadings) {
    TemperatureChartWindow& chart = openChart();
    // Sized before the run and the grab, since the pixels probed below depend on the scale of the
    // plot.
    chart.resize(860, 460);
    openComms(panel);
    wholeRun(panel);
    const std::vector<RunTrace::Gap>& gaps = form().runTrace().gaps();
    // Set point 1 is written before the run's first reading; set point 2 after the soak.
    ASSERT_GE(gaps.size(), 1u) << "no gap for the write of set point 2";
    for (const RunTrace::Gap& gap : gaps) {
        // Gap bounds are in seconds from the start of the run. A locked stretch of about 7 s falls
        // well inside 5 to 12.
        EXPECT_GT(gap.end - gap.start, 5.0);
        EXPECT_LT(gap.end - gap.start, 12.0);
    }
    // One series holds the shading of every gap, four points to each: two gaps make eight points.
    EXPECT_EQ(chart.noReadingSeries()->upperSeries()->count(), static_cast<int>(4 * gaps.size()));

    // Half way through each gap, where a line joining its two readings would pass, the trap's
    // blue is nowhere near.
    const QImage image = chart.grab().toImage();
    const std::vector<RunTrace::Reading>& readings = form().runTrace().readings();
    for (const RunTrace::Gap& gap : gaps) {
        // Finds the first reading at or after the end of the gap; the one before it is the last
        // reading on the near side.
        const auto after = std::find_if(readings.begin(), readings.end(),
                                        [&](const auto& r) { return r.seconds >= gap.end; });
        // std::prev below needs a reading in front of this one.
        ASSERT_NE(after, readings.begin());
        ASSERT_NE(after, readings.end());
        const double middle = (gap.start + gap.end) / 2;
        // The middle of a straight line lies at the mean of its ends. With readings of 40 at 10 s
        // and 60 at 17 s, a joining line would pass through 50 at 13.5 s.
        const double degrees = (std::prev(after)->degrees + after->degrees) / 2.0;
        const QPoint place =
            chart.chart()->mapToPosition({middle, degrees}, chart.temperatureSeries()).toPoint();
        // Five pixels in a column are probed, as rounding to whole pixels can put the place
        // slightly off a thin line.
        for (int dy = -2; dy <= 2; ++dy) {
            const QColor seen = image.pixelColor(place + QPoint(0, dy));
            // Both conditions are needed: white has a high blue as well, but its red of 255 keeps
            // it from being taken for the curve.
            EXPECT_FALSE(seen.blue() > 120 && seen.red() < 80)
                << "a line across the gap at " << middle << " s";
        }
    }
}

TEST_F(Views, AChartOpenedMidRunOrShownAgainDrawsTheWholeRunAndNothingWhileClosed) {
    openComms(panel);
    panel.detector.setTrapInserted(true);
    runUntil(
        panel, [&] { return form().pdsLighttHeat->lit(); }, seconds(60));
    panel.run(seconds(20));
    // The form keeps the trace, not the chart, so the readings are there before any chart exists.
    // This number is what a newly opened chart must draw.
    const std::size_t readSoFar = form().runTrace().readings().size();
    ASSERT_GT(readSoFar, 10u) << "the trace is kept with the chart never opened";

    TemperatureChartWindow& chart = openChart();
    EXPECT_EQ(chart.temperatureSeries()->count(), static_cast<int>(readSoFar));
    chart.close();
    panel.run(seconds(20));
    EXPECT_EQ(chart.temperatureSeries()->count(), static_cast<int>(readSoFar))
        << "a closed chart draws nothing";
    // Shows that readings did arrive while the chart was closed; otherwise the unchanged count
    // above would prove nothing.
    EXPECT_GT(form().runTrace().readings().size(), readSoFar + 10);

    openChart();
    EXPECT_EQ(chart.temperatureSeries()->count(),
              static_cast<int>(form().runTrace().readings().size()));
    // Drawing the whole run again must replace the marks, not add a second one for the same event.
    EXPECT_EQ(chart.marksOf(RunEvent::RunStart)->count(), 1);
}

TEST_F(Views, TheMonitorShowsBothLinesDecodedAtTheTimesTheyWent) {
    LineMonitorWindow& monitor = openMonitor();
    const double openedAt = panel.seconds();
    openComms(panel);
    panel.run(seconds(5));

    const auto detectorSent = rowsOf(monitor, TrafficLine::Detector, TrafficDirection::Sent);
    const auto detectorReplies = rowsOf(monitor, TrafficLine::Detector, TrafficDirection::Received);
    const auto requests = rowsOf(monitor, TrafficLine::Controller, TrafficDirection::Sent);
    const auto replies = rowsOf(monitor, TrafficLine::Controller, TrafficDirection::Received);
    ASSERT_FALSE(detectorSent.empty());
    ASSERT_FALSE(detectorReplies.empty());
    // The bytes are compared as sent, with their carriage return, not in the printable form the
    // table shows.
    EXPECT_TRUE(std::any_of(detectorSent.begin(), detectorSent.end(),
                            [](const TrafficEntry& row) { return row.bytes == "?A\r"; }));
    EXPECT_TRUE(anyMeaning(detectorReplies, "count "));
    EXPECT_TRUE(anyMeaning(requests, "read register 28 (temperature), CRC good"));
    EXPECT_TRUE(anyMeaning(requests, "write register 768 (keypad) = 5, CRC good"));
    EXPECT_TRUE(anyMeaning(replies, "echo: write register 768 (keypad) = 5, CRC good"));
    // The latest temperature read is the controller's, in tenths of a degree.
    const auto lastTemperature =
        std::find_if(replies.rbegin(), replies.rend(), [](const TrafficEntry& row) {
            return row.meaning.rfind("register 28 (temperature) = ", 0) == 0;
        });
    ASSERT_NE(lastTemperature, replies.rend());
    // The prefix found above is 28 characters long, so substr(28) starts at the number; that this
    // is also the register's number is chance. stoi stops at the first character that is no digit.
    // A difference of 10 tenths, one degree, is allowed.
    EXPECT_NEAR(std::stoi(lastTemperature->meaning.substr(28)), panel.controller.temperature() * 10,
                10);

    // Each request's row carries the moment it went on the line, on the program's wall clock.
    const std::vector<SimPortHub::WireEvent> writes = panel.hub.writesTo(2);
    // Port 2 is the controller's. Equal sizes mean that the monitor missed no write and that its
    // bound has dropped none, so the same index means the same frame below.
    ASSERT_EQ(requests.size(), writes.size());
    for (std::size_t index = 0; index < writes.size(); ++index) {
        ASSERT_EQ(requests[index].bytes, writes[index].bytes) << index;
        // The hub stamps writes on the virtual clock, which counts from the harness's start. A
        // write at 7250 ms must therefore show as startedAt plus 7.25 s.
        const auto sentMs =
            std::chrono::duration_cast<milliseconds>(writes[index].sentAt.time_since_epoch());
        ASSERT_EQ(requests[index].at(), panel.startedAt.addMSecs(sentMs.count())) << index;
    }
    EXPECT_GE(requests.front().at(),
              panel.startedAt.addMSecs(static_cast<qint64>(openedAt * 1000)));

    for (const TrafficLine line : {TrafficLine::Detector, TrafficLine::Controller}) {
        const TrafficCounters& counters = monitor.traffic().counters(line);
        EXPECT_GT(counters.frames, 0u);
        EXPECT_EQ(counters.badReplies, 0u);
        EXPECT_EQ(counters.silences, 0u);
        EXPECT_EQ(counters.lockRetries, 0u);
    }
    // The table shows every row, newest last, bad ones in red.
    const QAbstractItemModel* table = monitor.table->model();
    ASSERT_EQ(table->rowCount(), static_cast<int>(monitor.traffic().entries().size()));
    const int last = table->rowCount() - 1;
    const TrafficEntry& newest = monitor.traffic().entries().back();
    // Column 3 holds the bytes in hex, column 4 their printable form and column 5 the meaning.
    EXPECT_EQ(table->index(last, 3).data().toString().toStdString(),
              LineTraffic::hex(newest.bytes));
    EXPECT_EQ(table->index(last, 5).data().toString().toStdString(), newest.meaning);
    EXPECT_TRUE(monitor.counters->text().startsWith("Detector: "));
}

// Every meaning of a whole trap run fits its column at the window's default size, the detector's
// run commands have theirs, and the tooltip holds the whole text should the operator narrow it.
TEST_F(Views, EveryMeaningOfARunIsReadableAtTheDefaultWidth) {
    LineMonitorWindow& monitor = openMonitor();
    openComms(panel);
    wholeRun(panel);
    const auto detectorSent = rowsOf(monitor, TrafficLine::Detector, TrafficDirection::Sent);
    EXPECT_TRUE(anyMeaning(detectorSent, "run start (1 of 2)"));
    EXPECT_TRUE(anyMeaning(detectorSent, "soak ended"));
    EXPECT_TRUE(std::none_of(detectorSent.begin(), detectorSent.end(), [](const TrafficEntry& row) {
        return row.meaning.empty();
    })) << "a command the monitor has no words for";

    const QAbstractItemModel* table = monitor.table->model();
    // Taken from the table's own font, as widths measured in another would say nothing about this
    // column.
    const QFontMetrics metrics(monitor.table->font());
    const int room = monitor.table->columnWidth(5);
    std::string widest;
    for (int row = 0; row < table->rowCount(); ++row) {
        const QString meaning = table->index(row, 5).data().toString();
        EXPECT_EQ(table->index(row, 5).data(Qt::ToolTipRole).toString(), meaning);
        // Compared by width in pixels, not by number of characters, since in a proportional font a
        // shorter text can be the wider one.
        if (metrics.horizontalAdvance(meaning) > metrics.horizontalAdvance(widest.c_str())) {
            widest = meaning.toStdString();
        }
    }
    // The 8 pixels are added because a cell needs more room than the bare text.
    EXPECT_LE(metrics.horizontalAdvance(widest.c_str()) + 8, room) << widest;
}

TEST_F(Views, AControllerWithSpoiledCrcsShowsEachBadReplyAndEveryRetryOfTheKeypadLock) {
    // Set before the port is opened, so that not even the first reply has a good CRC.
    panel.controller.setCorruptCrc(true);
    LineMonitorWindow& monitor = openMonitor();
    // Triggered directly because openComms would fail the test: here the controller must not come
    // ready.
    form().OpenCOM1->trigger();
    ASSERT_FALSE(form().ready());

    const auto replies = rowsOf(monitor, TrafficLine::Controller, TrafficDirection::Received);
    ASSERT_FALSE(replies.empty());
    for (const TrafficEntry& reply : replies) {
        EXPECT_TRUE(reply.bad);
        EXPECT_EQ(reply.meaning, "CRC bad");
    }
    const TrafficCounters& counters = monitor.traffic().counters(TrafficLine::Controller);
    // Holds as long as the bound has dropped no row, since the counter goes on while old rows are
    // removed.
    EXPECT_EQ(counters.badReplies, replies.size());
    EXPECT_EQ(counters.silences, 0u) << "every request was answered, if badly";
    // No lock was ever confirmed: each keypad command after the first is a retry.
    ASSERT_GE(keypadWrites(panel.controller), 16u);
    EXPECT_EQ(counters.lockRetries, keypadWrites(panel.controller) - 1);
}

TEST_F(Views, ASilentControllerCountsASilenceForEachUnansweredRequest) {
    panel.controller.setSilent(true);
    LineMonitorWindow& monitor = openMonitor();
    form().OpenCOM1->trigger();

    const auto requests = rowsOf(monitor, TrafficLine::Controller, TrafficDirection::Sent);
    ASSERT_GE(requests.size(), 16u);
    EXPECT_TRUE(rowsOf(monitor, TrafficLine::Controller, TrafficDirection::Received).empty());
    const TrafficCounters& counters = monitor.traffic().counters(TrafficLine::Controller);
    // A request counts as unanswered once the next one goes out, so 16 requests give 15 silences.
    EXPECT_EQ(counters.silences, requests.size() - 1) << "the last may yet be answered";
    EXPECT_EQ(counters.badReplies, 0u);
    EXPECT_GE(counters.lockRetries, 15u);
    EXPECT_EQ(monitor.traffic().counters(TrafficLine::Detector).silences, 0u);
}

TEST_F(Views, PauseStopsTheRowsClearEmptiesThemAndSaveWritesThemAsText) {
    openComms(panel);
    LineMonitorWindow& monitor = openMonitor();
    panel.run(seconds(3));
    const std::size_t shown = monitor.traffic().entries().size();
    ASSERT_GT(shown, 0u);

    monitor.pauseButton->click();
    // Taken after the click, so that frames counted later must have come during the pause.
    const std::size_t framesAtPause = monitor.traffic().counters(TrafficLine::Controller).frames;
    panel.run(seconds(3));
    EXPECT_EQ(monitor.traffic().entries().size(), shown);
    EXPECT_EQ(monitor.table->model()->rowCount(), static_cast<int>(shown));
    EXPECT_GT(monitor.traffic().counters(TrafficLine::Controller).frames, framesAtPause)
        << "the counters go on";
    // The same button resumes; a second click takes rows in again.
    monitor.pauseButton->click();
    panel.run(seconds(3));
    EXPECT_GT(monitor.traffic().entries().size(), shown);

    monitor.clearButton->click();
    EXPECT_TRUE(monitor.traffic().entries().empty());
    EXPECT_EQ(monitor.table->model()->rowCount(), 0);
    // Clear sets the counters back as well as the rows, and the label shows it without waiting for
    // more traffic.
    EXPECT_TRUE(monitor.counters->text().contains("Detector: 0 frames"));
    panel.run(seconds(3));
    ASSERT_FALSE(monitor.traffic().entries().empty());

    const QString path = panel.folder.filePath("traffic.txt");
    // The answer is set before the click, because the dialog is opened and answered within it.
    panel.dialogs.answerSaveDialog(path.toStdString());
    monitor.saveButton->click();
    ASSERT_EQ(panel.dialogs.saveQuestions().size(), 1u);
    // Only the name's beginning is compared, down to the hour, so the test does not depend on how
    // many minutes its steps took.
    EXPECT_EQ(panel.dialogs.saveQuestions()[0].suggestedName.rfind("line-traffic-20310304-09", 0),
              0u);
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const std::string text = saved.readAll().toStdString();
    // No time is run between the save and this comparison, so the monitor's text is still the one
    // written. The file is opened without text mode, so line ends are compared as they are.
    EXPECT_EQ(text, monitor.traffic().text());
    // The request in full: unit 01, function 03, register 00 1C, which is 28, a count of 00 01 and
    // the CRC 45 CC. Bytes without a printable character show as dots, and 45 shows as E.
    EXPECT_NE(text.find("\tcontroller\tsent\t01 03 00 1C 00 01 45 CC\t......E.\t"
                        "read register 28 (temperature), CRC good\n"),
              std::string::npos)
        << text;

    // Declined, nothing is written; a place that cannot be written to is told.
    panel.dialogs.answerSaveDialog(std::nullopt);
    monitor.saveButton->click();
    // The folder named here is never made, so the file cannot be created.
    const std::string unwritable = panel.folder.filePath("missing/traffic.txt").toStdString();
    panel.dialogs.answerSaveDialog(unwritable);
    monitor.saveButton->click();
    // Two saves were tried since the good one, but there is one message: declining is not an
    // error.
    EXPECT_EQ(panel.dialogs.texts(), std::vector<std::string>{"Unable to write to " + unwritable});
    EXPECT_EQ(QDir(panel.folder.path()).entryList(QDir::Files).filter("traffic").size(), 1);
}

// The monitor opens on the traffic of the minutes before, and closed it misses nothing: what
// the lines carried meanwhile is there when it opens again, its table caught up at once.
TEST_F(Views, TheMonitorOpensOnTheTrafficFromBeforeAndMissesNothingWhileClosed) {
    const double openedCommsAt = panel.seconds();
    openComms(panel);
    panel.run(seconds(20));
    LineMonitorWindow& monitor = openMonitor();
    const auto requests = rowsOf(monitor, TrafficLine::Controller, TrafficDirection::Sent);
    ASSERT_FALSE(requests.empty());
    // One second is allowed for the first request to go out after Open Comms. A later first row
    // would mean that the list began only when the window opened.
    EXPECT_LE(requests.front().at(),
              panel.startedAt.addMSecs(static_cast<qint64>((openedCommsAt + 1) * 1000)))
        << "the first request of Open Comms is missing";
    EXPECT_TRUE(
        anyMeaning(rowsOf(monitor, TrafficLine::Detector, TrafficDirection::Received), "count "))
        << "the detector's replies since the start";
    EXPECT_EQ(monitor.table->model()->rowCount(),
              static_cast<int>(monitor.traffic().entries().size()));

    monitor.close();
    const std::size_t frames = monitor.traffic().counters(TrafficLine::Controller).frames;
    panel.run(seconds(20));
    // The window is closed all this time, so its traffic has to be fed independently of its being
    // shown.
    EXPECT_GT(monitor.traffic().counters(TrafficLine::Controller).frames, frames + 15);
    openMonitor();
    // No time is run after opening, so the table cannot rely on its periodic refresh to pick up
    // these rows.
    EXPECT_EQ(monitor.table->model()->rowCount(),
              static_cast<int>(monitor.traffic().entries().size()))
        << "the table did not catch up as it opened";
    const TrafficCounters& counters = monitor.traffic().counters(TrafficLine::Controller);
    EXPECT_EQ(counters.badReplies, 0u);
    EXPECT_EQ(counters.silences, 0u);
}

TEST_F(Views, EitherLineCarriesTheSameBytesAtTheSameTimesWithTheWindowsOpenAsWithoutThem) {
    PanelHarness without;
    // Started just as the fixture's panel was, so that the windows are the only difference between
    // the two.
    start(without);
    openChart();
    openMonitor();
    // The two panels go through the same steps one after the other. Each has its own virtual
    // clock, so the times on the lines can be compared exactly.
    for (PanelHarness* harness : {&panel, &without}) {
        openComms(*harness);
        wholeRun(*harness);
        harness->detector.setTrapInserted(false);
        harness->run(seconds(15));
    }
    EXPECT_EQ(without.form->temperatureChart(), nullptr);
    // These two make sure that the windows were really at work; idle ones would make the
    // comparison below worthless.
    EXPECT_GT(form().temperatureChart()->temperatureSeries()->count(), 20);
    EXPECT_GT(form().lineMonitor()->traffic().entries().size(), 100u);
    for (const int port : {1, 2}) {
        const std::vector<SimPortHub::WireEvent> withViews = panel.hub.writesTo(port);
        const std::vector<SimPortHub::WireEvent> plain = without.hub.writesTo(port);
        ASSERT_EQ(withViews.size(), plain.size()) << "port " << port;
        for (std::size_t index = 0; index < plain.size(); ++index) {
            ASSERT_EQ(withViews[index].bytes, plain[index].bytes)
                << "port " << port << ", " << index;
            // Exact equality: work done for a window must not delay a frame by even one tick of
            // the virtual clock.
            ASSERT_EQ(withViews[index].sentAt, plain[index].sentAt)
                << "port " << port << ", " << index;
        }
    }
    EXPECT_EQ(panel.dialogs.texts(), without.dialogs.texts());
}

// The table catches up with the lines at most every refresh period, however many frames came;
// until then each row it shows keeps its own text, or none once the bound has dropped it.
TEST(LineMonitorRefresh, RowsArriveTogetherAndNeverShowAnotherRowsText) {
    SimRuntime runtime;
    RecordingDialogs dialogs(runtime);
    LineTraffic traffic;
    LineMonitorWindow monitor(traffic, runtime, dialogs,
                              [] { return QDateTime::currentDateTime(); });
    monitor.show();
    runtime.processMessages();
    // The digit repeats every ten commands, so rows three apart always differ, and a table that
    // shifted its rows by three would show it.
    const auto command = [](int n) { return "?" + std::to_string(n % 10) + "\r"; };
    const int full = static_cast<int>(LineTraffic::kMaxEntries);
    for (int n = 0; n < full; ++n) {
        monitor.take(TrafficLine::Detector, TrafficDirection::Sent, command(n));
    }
    const QAbstractItemModel& table = *monitor.table->model();
    // The rows are already in the traffic list, but the model reports them only at its next
    // refresh.
    EXPECT_EQ(table.rowCount(), 0) << "shown before the refresh";
    runtime.waitFor(LineMonitorWindow::kRefreshPeriod);
    ASSERT_EQ(table.rowCount(), full);

    // Row 5 is chosen because it outlives the three oldest rows, 0 to 2, which the next three
    // commands push out of the full list.
    const QString firstShown = table.index(5, 4).data().toString();
    const QString lastShown = table.index(full - 1, 4).data().toString();
    for (int n = full; n < full + 3; ++n) {
        monitor.take(TrafficLine::Detector, TrafficDirection::Sent, command(n));
    }
    // The list has moved by three under the model while its row count has not, so the model must
    // allow for the shift to find the same entry.
    EXPECT_EQ(table.index(5, 4).data().toString(), firstShown);
    EXPECT_EQ(table.index(full - 1, 4).data().toString(), lastShown);
    // The entry of row 0 is gone from the list, so the model has to return no data rather than the
    // text of the entry now in its place.
    EXPECT_FALSE(table.index(0, 4).data().isValid()) << "a dropped row still shows text";
    runtime.waitFor(LineMonitorWindow::kRefreshPeriod);
    ASSERT_EQ(table.rowCount(), full);
    // After the refresh the rows are numbered anew: what was row 5 is now row 5 - 3 = 2, and the
    // last row is the newest command, full + 2.
    EXPECT_EQ(table.index(2, 4).data().toString(), firstShown);
    EXPECT_EQ(table.index(full - 1, 4).data().toString(),
              QString::fromStdString(LineTraffic::printable(command(full + 2))));
}

TEST_F(Views, MemoryStaysBoundedThroughARunOfHours) {
    PanelHarness longSoak;
    // The fixture's panel has the short soak, so a second one is started with 9999.
    start(longSoak, 9999);
    longSoak.form->TemperatureChart1->trigger();
    longSoak.form->LineMonitor1->trigger();
    // Taken after both triggers, since the windows do not exist before them.
    const LineMonitorWindow& monitor = *longSoak.form->lineMonitor();
    const TemperatureChartWindow& chart = *longSoak.form->temperatureChart();
    openComms(longSoak);
    longSoak.detector.setTrapInserted(true);
    runUntil(longSoak, [&] { return longSoak.form->ApdsLightSTime->lit(); });
    ASSERT_TRUE(longSoak.form->ApdsLightSTime->lit());
    // Two and a half hours into a soak of 9999 s.
    longSoak.run(std::chrono::minutes(150));
    // 150 minutes are 9000 s, and 9999 periods of 990 ms last about 9899 s, so the soak must still
    // be going on.
    ASSERT_TRUE(longSoak.form->ApdsLightSTime->lit()) << "still soaking";

    EXPECT_EQ(monitor.traffic().entries().size(), LineTraffic::kMaxEntries);
    EXPECT_EQ(monitor.table->model()->rowCount(), static_cast<int>(LineTraffic::kMaxEntries));
    // More frames were counted than the list can hold, so the bound was really reached and old
    // rows were dropped.
    EXPECT_GT(monitor.traffic().counters(TrafficLine::Controller).frames, LineTraffic::kMaxEntries);
    const RunTrace& trace = longSoak.form->runTrace();
    EXPECT_LE(trace.readings().size(), RunTrace::kMaxReadings);
    // With the first and last readings checked below, this shows that a long run is thinned over
    // its whole length and not cut at either end, and that more than half of the room stays in
    // use.
    EXPECT_GT(trace.readings().size(), RunTrace::kMaxReadings / 2);
    EXPECT_LT(trace.readings().front().seconds, 10) << "the whole run is still there";
    EXPECT_GT(trace.readings().back().seconds, 150 * 60);
    EXPECT_EQ(chart.temperatureSeries()->count(), static_cast<int>(trace.readings().size()));
}

TEST_F(Views, ScreenshotsShowTheChartOfARunAndTheMonitorWithGoodAndBadFrames) {
    TemperatureChartWindow& chart = openChart();
    openComms(panel);
    wholeRun(panel);
    LineMonitorWindow& monitor = openMonitor();
    panel.run(seconds(4));
    // Two seconds of spoiled replies between stretches of good ones put both kinds of row into the
    // picture.
    panel.controller.setCorruptCrc(true);
    panel.run(seconds(2));
    panel.controller.setCorruptCrc(false);
    panel.run(seconds(2));
    // The chart lays itself out on posted events, which virtual time does not dispatch.
    QCoreApplication::sendPostedEvents();
    // Saving an image does not create missing folders, so the directory is made first.
    QDir().mkpath(KYRNO_SCREENSHOT_DIR);
    // The first pair names its type, so that the list has one element type and both windows are
    // taken as plain widgets.
    for (const auto& [window, name] :
         {std::pair<QWidget*, const char*>{&chart, "temperature-chart"},
          {&monitor, "line-monitor"}}) {
        const QImage image = window->grab().toImage();
        // A grab is in device pixels: a window of 860 by 460 at a ratio of 2 gives an image of
        // 1720 by 920.
        EXPECT_EQ(image.size(), window->size() * image.devicePixelRatio()) << name;
        const QString path = QString(KYRNO_SCREENSHOT_DIR) + "/" + name + ".png";
        ASSERT_TRUE(image.save(path)) << path.toStdString();
    }
    // Confirms that the spoiled replies did reach the monitor, so the picture holds what the
    // test's name says.
    EXPECT_GT(monitor.traffic().counters(TrafficLine::Controller).badReplies, 0u);
}

}  // namespace
}  // namespace kyrno::testing
