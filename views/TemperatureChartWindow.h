#pragma once

#include <QWidget>
#include <map>
#include <utility>
#include <vector>

#include "RunTrace.h"

class QAreaSeries;
class QChart;
class QLineSeries;
class QScatterSeries;
class QValueAxis;

namespace kyrno {

// The trap temperature of the current run (or of the last one, until the next starts) against
// time, set points 1 and 2 as lines, the soak windows shaded and the phase events marked. It
// draws only while shown; shown again, it draws the whole trace afresh.
class TemperatureChartWindow : public QWidget {
    Q_OBJECT
public:
    explicit TemperatureChartWindow(const RunTrace& trace, QWidget* parent = nullptr);

    // The trace changed as said: drawn at once while the window is shown, else when it is next.
    void follow(RunTrace::Change change);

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

protected:
    void showEvent(QShowEvent* event) override;

private:
    void drawAll();
    void drawTitle();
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
