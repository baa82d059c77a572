#pragma once

#include <QChartView>
#include <vector>

#include "RunHistory.h"

class QDateTimeAxis;
class QLineSeries;
class QValueAxis;

namespace kyrno {

// The heater's health over the days: for each completed trap run, its heating rate to set point 1
// and the time it took to get there. A heater going weak shows as the rate falling and the time
// growing, run after run.
class HeaterHealthChart : public QChartView {
    Q_OBJECT
public:
    explicit HeaterHealthChart(QWidget* parent = nullptr);

    // Draws the completed trap runs of these, oldest first.
    void draw(const std::vector<RecordedRun>& runs);

    QLineSeries* rateSeries() const { return rate_; }
    QLineSeries* timeSeries() const { return time_; }

private:
    QDateTimeAxis* days_ = nullptr;
    QValueAxis* rateAxis_ = nullptr;
    QValueAxis* timeAxis_ = nullptr;
    QLineSeries* rate_ = nullptr;
    QLineSeries* time_ = nullptr;
};

}  // namespace kyrno
