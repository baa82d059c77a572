/*
 * Builds a chart with two line series over a shared time axis, one measured on the left and the
 * other on the right. The constructor sets up the axes and series once; draw() then swaps the
 * points and refits the ranges whenever it is given runs. Both series take their points from the
 * same runs, so they have equal counts and equal times.
 */
#include "HeaterHealthChart.h"

#include <QChart>
#include <QDateTimeAxis>
#include <QLineSeries>
#include <QValueAxis>
#include <algorithm>
#include <memory>

namespace kyrno {

namespace {

QLineSeries* plotted(const QString& name, const QColor& color) {
    auto* series = new QLineSeries;
    series->setName(name);
    QPen pen(color);
    pen.setWidthF(1.5);
    series->setPen(pen);
    series->setPointsVisible(true);
    return series;
}

// From zero to a little above the highest value, so that a fall reads as a share of the whole.
void fitFromZero(QValueAxis* axis, double highest) {
    // A highest value of 2 gives 0 to 2.3 before rounding to nice numbers. With no runs the
    // highest is 0, and the floor of 1.0 keeps the range from being empty.
    axis->setRange(0, std::max(1.0, highest * 1.15));
    axis->applyNiceNumbers();
}

}  // namespace

HeaterHealthChart::HeaterHealthChart(QWidget* parent) : QChartView(parent) {
    auto* chart = new QChart;
    chart->legend()->setAlignment(Qt::AlignBottom);
    days_ = new QDateTimeAxis(chart);
    days_->setFormat("MM-dd HH:mm");
    days_->setTitleText("Run started");
    rateAxis_ = new QValueAxis(chart);
    rateAxis_->setTitleText(QStringLiteral("Heating rate (°C/s)"));
    timeAxis_ = new QValueAxis(chart);
    timeAxis_->setTitleText("Time to SP1 (s)");
    chart->addAxis(days_, Qt::AlignBottom);
    chart->addAxis(rateAxis_, Qt::AlignLeft);
    chart->addAxis(timeAxis_, Qt::AlignRight);
    rate_ = plotted("heating rate", QColor(200, 60, 0));
    time_ = plotted("time to SP1", QColor(0, 90, 200));
    for (auto [series, axis] : {std::pair{rate_, rateAxis_}, std::pair{time_, timeAxis_}}) {
        // A series can attach only to axes of the chart it belongs to, so it is added first.
        chart->addSeries(series);
        series->attachAxis(days_);
        series->attachAxis(axis);
    }
    // The view came with a chart of its own, which it hands back here: it goes.
    std::unique_ptr<QChart> initial(this->chart());
    setChart(chart);
    setRenderHint(QPainter::Antialiasing);
}

void HeaterHealthChart::draw(const std::vector<RecordedRun>& runs) {
    QList<QPointF> rates;
    QList<QPointF> times;
    double fastest = 0;
    double longest = 0;
    for (const RecordedRun& run : runs) {
        if (!run.completedTrapRun() || !run.heatingRate || !run.secondsToSetPoint1) continue;
        const double at = static_cast<double>(run.started.toMSecsSinceEpoch());
        rates.append({at, *run.heatingRate});
        times.append({at, *run.secondsToSetPoint1});
        fastest = std::max(fastest, *run.heatingRate);
        longest = std::max(longest, *run.secondsToSetPoint1);
    }
    rate_->replace(rates);
    time_->replace(times);
    // Without points there is no first or last to read, so the time axis keeps its earlier range.
    if (!rates.isEmpty()) {
        // An hour either side, so that a single day's runs have room.
        days_->setRange(
            QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(rates.front().x())).addSecs(-3600),
            QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(rates.back().x())).addSecs(3600));
    }
    fitFromZero(rateAxis_, fastest);
    fitFromZero(timeAxis_, longest);
}

}  // namespace kyrno
