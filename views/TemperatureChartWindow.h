#pragma once

#include <QWidget>
#include <map>
#include <utility>
#include <vector>

#include "RunTrace.h"
#include "Runtime.h"

class QAbstractSeries;
class QAreaSeries;
class QChart;
class QPen;
class QChartView;
class QLineSeries;
class QPushButton;
class QScatterSeries;
class QValueAxis;

namespace kyrno {

class ComparedLegend;
class Dialogs;

// The trap temperature of the current run (or of the last one, until the next starts) against
// time, set points 1 and 2 as lines, the soak windows shaded and the phase events marked. Where
// no reading came (the write of set point 1 at the start, later writes, a silent controller) the
// line breaks and the stretch is hatched. It draws only while shown; shown again, it draws the
// whole trace afresh.
//
// Past runs can be laid beside it, each in a colour of its own, time counted from each run's
// start, their lines broken at their own gaps, and listed in a legend of their own under the
// chart's; the current run stays drawn over them. "Save Chart..." writes what is shown as a PNG or
// an SVG file.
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
    // Every reading of the run, unbroken; hidden: the line drawn is in pieces, one for each
    // stretch between gaps.
    QLineSeries* temperatureSeries() const { return temperature_; }
    QLineSeries* setPoint1Series() const { return setPoint1_; }
    QLineSeries* setPoint2Series() const { return setPoint2_; }
    QAreaSeries* soakSeries() const { return soak_; }
    // Hatches each stretch without readings between two of them; the one before the first (the
    // write of set point 1) is hatched alike by a series of its own, under the same legend entry.
    QAreaSeries* noReadingSeries() const { return noReading_; }
    // The marks of one kind of event; none when the run has none.
    QScatterSeries* marksOf(RunEvent event) const;
    QValueAxis* timeAxis() const { return timeAxis_; }
    QValueAxis* temperatureAxis() const { return temperatureAxis_; }
    // The past runs' readings, unbroken and hidden (their lines are drawn in pieces), in the
    // order given to compare(), and the selected one's set points and soaks; none while none is
    // compared.
    const std::vector<QLineSeries*>& comparedSeries() const { return compared_; }
    const ComparedLegend* comparedLegend() const { return comparedLegend_; }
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
    // The trace's readings as line series, one a piece, added to the chart; the first carries
    // the name into the legend.
    std::vector<QLineSeries*> drawPieces(const RunTrace& trace, const QString& name,
                                         const QPen& pen, bool inLegend);
    void dropPieces(std::vector<QLineSeries*>& pieces);
    // Qt's legend lists the current run; the past runs are in their own.
    void hideFromLegend(QAbstractSeries* series);
    void placeComparedLegend();
    // Ranges that hold the whole trace: new ones afresh, else only when it has outgrown them;
    // true when they changed.
    bool fitAxes(bool afresh);
    void attach(QLineSeries* series);
    // An area series for windows of time spanning the temperature axis, added to the chart.
    QAreaSeries* windowsSeries(const QString& name);
    void drawWindows(QAreaSeries* series, const std::vector<std::pair<double, double>>& windows,
                     bool inLegend = true);

    const RunTrace& trace_;
    Runtime& runtime_;
    Dialogs& dialogs_;
    std::vector<ComparedRun> comparedRuns_;
    std::vector<QLineSeries*> compared_;
    ComparedLegend* comparedLegend_ = nullptr;
    // The chart's own margin at the bottom; the past runs' legend widens it.
    int bottomMargin_ = 0;
    QLineSeries* comparedSetPoint1_ = nullptr;
    QLineSeries* comparedSetPoint2_ = nullptr;
    QAreaSeries* comparedSoak_ = nullptr;
    QChartView* view_ = nullptr;
    QChart* chart_ = nullptr;
    QValueAxis* timeAxis_ = nullptr;
    QValueAxis* temperatureAxis_ = nullptr;
    QLineSeries* temperature_ = nullptr;
    std::vector<QLineSeries*> pieces_;
    QLineSeries* setPoint1_ = nullptr;
    QLineSeries* setPoint2_ = nullptr;
    QAreaSeries* soak_ = nullptr;
    QAreaSeries* noReading_ = nullptr;
    QAreaSeries* opening_ = nullptr;
    std::map<RunEvent, QScatterSeries*> marks_;
};

}  // namespace kyrno
