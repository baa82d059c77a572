#pragma once

#include <QWidget>
#include <map>
#include <utility>
#include <vector>

#include "RunTrace.h"
#include "Runtime.h"

class QAreaSeries;
class QChart;
class QChartView;
class QLineSeries;
class QPushButton;
class QScatterSeries;
class QValueAxis;

namespace kyrno {

class Dialogs;

// The trap temperature of the current run (or of the last one, until the next starts) against
// time, set points 1 and 2 as lines, the soak windows shaded and the phase events marked. It
// draws only while shown; shown again, it draws the whole trace afresh.
//
// Past runs can be laid beside it, each in a colour of its own, time counted from each run's
// start; the current run stays drawn over them. "Save Chart..." writes what is shown as a PNG
// or an SVG file.
class TemperatureChartWindow : public QWidget {
    Q_OBJECT
public:
    // A past run to draw beside the current one.
    struct ComparedRun {
        // In the legend: the run's line by its name, its set points and soak by its tag.
        QString name;
        QString tag;
        RunTrace trace;
    };
    static constexpr std::size_t kMostCompared = 8;

    TemperatureChartWindow(const RunTrace& trace, Runtime& runtime, Dialogs& dialogs,
                           QWidget* parent = nullptr);

    // The trace changed as said: drawn at once while the window is shown, else when it is next.
    void follow(RunTrace::Change change);
    // Draws these past runs beside the current one, in place of those drawn before; at most
    // kMostCompared. The first is the selected one: its set points and soaks are drawn too.
    void compare(std::vector<ComparedRun> runs);
    // Writes the chart as shown: an SVG drawing when the name ends in ".svg", else a PNG image.
    // Throws std::runtime_error when the file cannot be written.
    void saveImage(const QString& path) const;

    // What is drawn, for tests.
    QChart* chart() const { return chart_; }
    QLineSeries* temperatureSeries() const { return temperature_; }
    QLineSeries* setPoint1Series() const { return setPoint1_; }
    QLineSeries* setPoint2Series() const { return setPoint2_; }
    QAreaSeries* soakSeries() const { return soak_; }
    // Shades each stretch without readings over the trap's line, so no line crosses it.
    QAreaSeries* noReadingSeries() const { return noReading_; }
    // The marks of one kind of event; none when the run has none.
    QScatterSeries* marksOf(const QString& event) const;
    QValueAxis* timeAxis() const { return timeAxis_; }
    QValueAxis* temperatureAxis() const { return temperatureAxis_; }
    // The past runs' lines, in the order given to compare(), and the selected one's set points
    // and soaks; none while none is compared.
    const std::vector<QLineSeries*>& comparedSeries() const { return compared_; }
    QLineSeries* comparedSetPoint1Series() const { return comparedSetPoint1_; }
    QAreaSeries* comparedSoakSeries() const { return comparedSoak_; }

    QPushButton* saveButton = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void drawAll();
    void drawTitle();
    // The past runs' series made afresh, under the current run's.
    void drawCompared();
    // Asks where, then saves the chart there.
    void saveAs();
    void drawSetPoints();
    // The soak windows span the temperature axis, so they follow its range.
    void drawSoaks();
    void drawGaps();
    void drawMarks();
    // Ranges that hold the whole trace: new ones afresh, else only when it has outgrown them;
    // true when they changed.
    bool fitAxes(bool afresh);
    void attach(QLineSeries* series);
    // An area series for windows of time spanning the temperature axis, added to the chart.
    QAreaSeries* windowsSeries(const QString& name);
    void drawWindows(QAreaSeries* series, const std::vector<std::pair<double, double>>& windows);

    const RunTrace& trace_;
    Runtime& runtime_;
    Dialogs& dialogs_;
    std::vector<ComparedRun> comparedRuns_;
    std::vector<QLineSeries*> compared_;
    QLineSeries* comparedSetPoint1_ = nullptr;
    QLineSeries* comparedSetPoint2_ = nullptr;
    QAreaSeries* comparedSoak_ = nullptr;
    QChartView* view_ = nullptr;
    QChart* chart_ = nullptr;
    QValueAxis* timeAxis_ = nullptr;
    QValueAxis* temperatureAxis_ = nullptr;
    QLineSeries* temperature_ = nullptr;
    QLineSeries* setPoint1_ = nullptr;
    QLineSeries* setPoint2_ = nullptr;
    QAreaSeries* soak_ = nullptr;
    QAreaSeries* noReading_ = nullptr;
    std::map<QString, QScatterSeries*> marks_;
};

}  // namespace kyrno
