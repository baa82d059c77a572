/*
 * Draws a live run and up to a fixed number of past runs on shared time and temperature axes, and
 * saves the picture as PNG or SVG. The owner calls follow() after each change of the trace: a
 * plain reading is appended, while anything else redraws the current run whole. compare() replaces
 * the past runs and rebuilds the stacking of all series, since those added later lie on top.
 * Shaded windows reach from the bottom to the top of the temperature axis, so they are drawn after
 * the axes are fitted. The trace is held by reference and must outlive the window.
 */
#include "TemperatureChartWindow.h"

#include <QAreaSeries>
#include <QChart>
#include <QChartView>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScatterSeries>
#include <QSvgGenerator>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "ComparedLegend.h"
#include "Dialogs.h"

namespace kyrno {

namespace {

struct MarkStyle {
    RunEvent event;
    QColor color;
    QScatterSeries::MarkerShape shape;
};

// Each kind of phase event keeps its look from run to run; others are grey circles.
const MarkStyle kMarkStyles[] = {
    {RunEvent::RunStart, QColor(0, 128, 0), QScatterSeries::MarkerShapeCircle},
    {RunEvent::SoakStart, QColor(230, 120, 0), QScatterSeries::MarkerShapeTriangle},
    {RunEvent::SoakEnd, QColor(150, 75, 0), QScatterSeries::MarkerShapeRotatedRectangle},
    {RunEvent::TuneEnd, QColor(150, 75, 0), QScatterSeries::MarkerShapeRotatedRectangle},
    {RunEvent::TemperatureDown, QColor(0, 90, 200), QScatterSeries::MarkerShapeRectangle},
    {RunEvent::EndOfAnalysis, QColor(0, 0, 0), QScatterSeries::MarkerShapeStar},
    {RunEvent::Abort, QColor(200, 0, 0), QScatterSeries::MarkerShapePentagon},
    {RunEvent::Error, QColor(200, 0, 200), QScatterSeries::MarkerShapeStar},
};

// The time axis grows by a quarter beyond the latest reading, so it is not refitted each time.
constexpr double kTimeHeadroom = 1.25;
// Before headroom: a run of a few seconds gets 60 * 1.25 = 75 s, which is rounded up to an axis of
// 80 s.
constexpr double kShortestTimeAxis = 60.0;
// Also keeps the range from being empty when all temperatures are equal.
constexpr double kLeastTemperatureMargin = 5.0;

// Ranges end on ticks of 1, 2 or 5 times a power of ten, at most this many to an axis.
constexpr double kMostTickIntervals = 8;

// Takes the smallest step of 1, 2 or 5 times a power of ten that is no less than an eighth of the
// range, and rounds both ends outwards to it. For 11 to 209 the eighth is 24.75, the power 10 and
// the step 50, giving 0 to 250. The high end must lie above the low one, or the logarithm has no
// finite value; fitAxes() sees to that with its margins.
void setNiceRange(QValueAxis* axis, double low, double high) {
    const double rough = (high - low) / kMostTickIntervals;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    // Holds when even 5 times the power is too small: for 0 to 75 the eighth is 9.375, so the step
    // is 10 and the axis ends at 80.
    double step = 10 * power;
    for (const double factor : {1.0, 2.0, 5.0}) {
        if (factor * power >= rough) {
            step = factor * power;
            break;
        }
    }
    axis->setTickType(QValueAxis::TicksDynamic);
    // Ticks are counted from 0, so they fall on multiples of the step, as the ends of the range
    // do.
    axis->setTickAnchor(0);
    axis->setTickInterval(step);
    axis->setRange(std::floor(low / step) * step, std::ceil(high / step) * step);
}

// Grey diagonal lines: a pattern, which a drawing keeps as one, where a picture's tile is lost.
QBrush hatch() {
    return QBrush(QColor(150, 150, 150), Qt::BDiagPattern);
}

// Between the chart's legend and the past runs'.
constexpr int kLegendSpacing = 6;

void setPen(QLineSeries* series, const QColor& color, qreal width, Qt::PenStyle style) {
    QPen pen(color);
    pen.setWidthF(width);
    pen.setStyle(style);
    series->setPen(pen);
}

// The past runs' colours, in the order they are given; none is the current run's blue nor the
// set points' red and teal.
const QColor kComparedColors[TemperatureChartWindow::kMostCompared] = {
    QColor(255, 127, 14),  QColor(44, 160, 44),   QColor(148, 103, 189), QColor(140, 86, 75),
    QColor(227, 119, 194), QColor(127, 127, 127), QColor(188, 189, 34),  QColor(23, 190, 207),
};

// The set points of a trace as steps, each held until the next or the trace's end.
void setPointLines(const RunTrace& trace, QList<QPointF>& first, QList<QPointF>& second) {
    // Two points for each step. As one step ends at the time the next begins, the line rises or
    // falls upright between them: 200 from 0 s and 250 from 30 s, in a trace that reached 100 s,
    // give (0, 200), (30, 200), (30, 250), (100, 250).
    const std::vector<RunTrace::SetPoints>& steps = trace.setPoints();
    for (std::size_t index = 0; index < steps.size(); ++index) {
        const double from = steps[index].seconds;
        const double to = index + 1 < steps.size() ? steps[index + 1].seconds
                                                   : std::max(from, trace.lastSeconds());
        first << QPointF(from, steps[index].setPoint1) << QPointF(to, steps[index].setPoint1);
        second << QPointF(from, steps[index].setPoint2) << QPointF(to, steps[index].setPoint2);
    }
}

std::vector<std::pair<double, double>> soakWindows(const RunTrace& trace) {
    std::vector<std::pair<double, double>> windows;
    for (const RunTrace::SoakWindow& soak : trace.soaks()) {
        // A soak still going on is shaded up to the latest time, so it has to be drawn again as
        // the run goes on.
        windows.emplace_back(soak.start, soak.end.value_or(trace.lastSeconds()));
    }
    return windows;
}

}  // namespace

// Series are drawn in the order they are added, so the order below decides what covers what. No
// data is drawn yet; showEvent() does that.
TemperatureChartWindow::TemperatureChartWindow(const RunTrace& trace, Runtime& runtime,
                                               Dialogs& dialogs, QWidget* parent)
    : QWidget(parent, Qt::Window), trace_(trace), runtime_(runtime), dialogs_(dialogs) {
    setObjectName("TemperatureChart");
    setWindowTitle("Temperature Chart");
    resize(860, 460);

    chart_ = new QChart;
    chart_->legend()->setAlignment(Qt::AlignBottom);
    // Should the window be narrowed until a name no longer fits, it is told whole on hovering.
    chart_->legend()->setShowToolTips(true);
    timeAxis_ = new QValueAxis(chart_);
    timeAxis_->setTitleText("Seconds since the run started");
    timeAxis_->setLabelFormat("%d");
    temperatureAxis_ = new QValueAxis(chart_);
    temperatureAxis_->setTitleText(QStringLiteral("Trap temperature (°C)"));
    temperatureAxis_->setLabelFormat("%d");
    chart_->addAxis(timeAxis_, Qt::AlignBottom);
    chart_->addAxis(temperatureAxis_, Qt::AlignLeft);

    // The soak goes first so that the lines are drawn over its shading.
    soak_ = windowsSeries("soak");
    soak_->setColor(QColor(255, 200, 0, 70));
    soak_->setBorderColor(Qt::transparent);

    // Holds all readings in one line but stays hidden, as it would run straight across the gaps.
    // What is seen are the pieces, which take their name and pen from it.
    temperature_ = new QLineSeries;
    temperature_->setName("trap");
    setPen(temperature_, QColor(0, 60, 180), 2, Qt::SolidLine);
    attach(temperature_);
    temperature_->setVisible(false);
    hideFromLegend(temperature_);
    // The set points, known throughout, go over the hatch.
    noReading_ = windowsSeries("no reading");
    noReading_->setBrush(hatch());
    noReading_->setBorderColor(QColor(150, 150, 150));
    opening_ = windowsSeries("set point 1 write");
    opening_->setBrush(hatch());
    opening_->setBorderColor(QColor(150, 150, 150));
    setPoint1_ = new QLineSeries;
    setPoint1_->setName("SP1");
    setPen(setPoint1_, QColor(200, 0, 0), 1.5, Qt::DashLine);
    attach(setPoint1_);
    setPoint2_ = new QLineSeries;
    setPoint2_->setName("SP2");
    setPen(setPoint2_, QColor(0, 140, 140), 1.5, Qt::DashLine);
    attach(setPoint2_);

    // Remembered before the past runs' legend takes its room, so that placeComparedLegend() starts
    // from the same margin each time instead of adding to its own result.
    bottomMargin_ = chart_->margins().bottom();
    comparedLegend_ = new ComparedLegend(chart_->legend()->font(), chart_);
    connect(chart_, &QChart::geometryChanged, this, [this] { placeComparedLegend(); });

    view_ = new QChartView(chart_, this);
    view_->setRenderHint(QPainter::Antialiasing);
    saveButton = new QPushButton("&Save Chart...", this);
    connect(saveButton, &QPushButton::clicked, this,
            [this] { runtime_.dispatcher().run([this] { saveAs(); }); });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(saveButton);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 6);
    layout->addWidget(view_);
    layout->addLayout(buttons);
}

// The two edges are children of the area and are deleted with it. The series must be in the chart
// before its axes are attached, as Qt attaches axes only to a series of the same chart.
QAreaSeries* TemperatureChartWindow::windowsSeries(const QString& name) {
    auto* series = new QAreaSeries;
    series->setUpperSeries(new QLineSeries(series));
    series->setLowerSeries(new QLineSeries(series));
    series->setName(name);
    chart_->addSeries(series);
    series->attachAxis(timeAxis_);
    series->attachAxis(temperatureAxis_);
    return series;
}

void TemperatureChartWindow::attach(QLineSeries* series) {
    chart_->addSeries(series);
    series->attachAxis(timeAxis_);
    series->attachAxis(temperatureAxis_);
}

QScatterSeries* TemperatureChartWindow::marksOf(RunEvent event) const {
    const auto found = marks_.find(event);
    return found == marks_.end() ? nullptr : found->second;
}

// follow() does nothing while the window is hidden, so all that happened meanwhile is drawn here.
void TemperatureChartWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    drawAll();
}

// Expects one call for each change of the trace: for a reading it appends just the newest one, so
// one that was passed over would be missing until the next full drawing.
void TemperatureChartWindow::follow(RunTrace::Change change) {
    if (!isVisible() || change == RunTrace::Change::None) return;
    if (change != RunTrace::Change::Reading) {
        drawAll();
        return;
    }
    // The first reading of a run has no piece to be added to; drawAll() makes one.
    if (pieces_.empty()) {
        drawAll();
        return;
    }
    const RunTrace::Reading& reading = trace_.readings().back();
    temperature_->append(reading.seconds, reading.degrees);
    pieces_.back()->append(reading.seconds, reading.degrees);
    // The last set-point step is held until the latest time, which has just moved on.
    drawSetPoints();
    const bool soaking = !trace_.soaks().empty() && !trace_.soaks().back().end;
    // fitAxes() stands first so that it runs during a soak too. Windows are redrawn when the axes
    // changed, as they span the whole height, or when an open soak has grown wider.
    if (fitAxes(false) || soaking) {
        drawSoaks();
        drawGaps();
    }
}

// The axes are fitted after the lines and before the windows, because drawWindows() takes its top
// and bottom from the temperature axis.
void TemperatureChartWindow::drawAll() {
    drawTitle();
    QList<QPointF> points;
    points.reserve(static_cast<qsizetype>(trace_.readings().size()));
    for (const RunTrace::Reading& reading : trace_.readings()) {
        points.append({reading.seconds, reading.degrees});
    }
    temperature_->replace(points);
    // Has to come before pieces_ is assigned, or the old pieces would stay on the chart with
    // nothing pointing at them.
    dropPieces(pieces_);
    pieces_ = drawPieces(trace_, temperature_->name(), temperature_->pen(), true);
    drawSetPoints();
    drawMarks();
    // A new run may need smaller ranges than the last one.
    fitAxes(true);
    drawSoaks();
    drawGaps();
}

void TemperatureChartWindow::drawTitle() {
    if (!trace_.hasRun()) {
        chart_->setTitle("No run yet");
        return;
    }
    // The last three values go in by one call, so a percent sign in the kind is not taken for a
    // place to fill. A finished trap run reads "Run 3, trap, started 09:03:12, ended".
    chart_->setTitle(QStringLiteral("Run %1, %2, started %3%4")
                         .arg(trace_.run())
                         .arg(trace_.kind(), trace_.startedAt().toString("HH:mm:ss"),
                              trace_.live() ? QString() : QStringLiteral(", ended")));
}

void TemperatureChartWindow::drawSetPoints() {
    QList<QPointF> first;
    QList<QPointF> second;
    setPointLines(trace_, first, second);
    setPoint1_->replace(first);
    setPoint2_->replace(second);
}

void TemperatureChartWindow::drawSoaks() {
    drawWindows(soak_, soakWindows(trace_));
    // Set only while there are past runs, so front() has a run to give. The marker stays hidden
    // here because the past runs have a legend of their own.
    if (comparedSoak_) {
        drawWindows(comparedSoak_, soakWindows(comparedRuns_.front().trace), false);
    }
}

// The opening is a series apart from the gaps, so that it can carry its own name, though both have
// the same hatch.
void TemperatureChartWindow::drawGaps() {
    std::vector<std::pair<double, double>> windows;
    for (const RunTrace::Gap& gap : trace_.gaps()) windows.emplace_back(gap.start, gap.end);
    const std::optional<RunTrace::Gap> opening = trace_.opening();
    drawWindows(opening_,
                opening ? std::vector{std::pair(opening->start, opening->end)}
                        : std::vector<std::pair<double, double>>{},
                false);
    drawWindows(noReading_, windows);
    // Its entry in the legend stands for the opening too.
    if (opening) {
        for (QLegendMarker* marker : chart_->legend()->markers(noReading_))
            marker->setVisible(true);
    }
}

// One series for each piece, so that no line is drawn across a gap. They share one name and pen,
// and at most the first shows in the chart's legend, so a run with three pieces is listed once.
std::vector<QLineSeries*> TemperatureChartWindow::drawPieces(const RunTrace& trace,
                                                             const QString& name, const QPen& pen,
                                                             bool inLegend) {
    std::vector<QLineSeries*> pieces;
    for (const RunTrace::Piece& piece : trace.pieces()) {
        QList<QPointF> points;
        points.reserve(static_cast<qsizetype>(piece.end - piece.begin));
        for (std::size_t index = piece.begin; index < piece.end; ++index) {
            points.append({trace.readings()[index].seconds, trace.readings()[index].degrees});
        }
        auto* series = new QLineSeries;
        series->setName(name);
        series->setPen(pen);
        series->replace(points);
        attach(series);
        if (!inLegend || !pieces.empty()) hideFromLegend(series);
        pieces.push_back(series);
    }
    return pieces;
}

// Taking a series off the chart hands its ownership back to the caller, so it has to be deleted
// here.
void TemperatureChartWindow::dropPieces(std::vector<QLineSeries*>& pieces) {
    for (QLineSeries* series : pieces) {
        chart_->removeSeries(series);
        delete series;
    }
    pieces.clear();
}

// A series has legend markers only while it is on the chart, and gets new ones when added again;
// so this is called after adding, each time.
void TemperatureChartWindow::hideFromLegend(QAbstractSeries* series) {
    for (QLegendMarker* marker : chart_->legend()->markers(series)) marker->setVisible(false);
}

// Under the chart's legend, as wide: the chart keeps room for its rows at the bottom.
void TemperatureChartWindow::placeComparedLegend() {
    QMargins margins = chart_->margins();
    const QRectF area = chart_->rect();
    comparedLegend_->setWidth(area.width() - margins.left() - margins.right());
    const qreal height = comparedLegend_->boundingRect().height();
    // Rows 30.4 high take 31 and the spacing of 6, so the margin grows by 37. Without entries it
    // goes back to the chart's own.
    margins.setBottom(bottomMargin_ +
                      (height > 0 ? static_cast<int>(std::ceil(height)) + kLegendSpacing : 0));
    // Set only when they differ, as this runs on each change of the chart's geometry and new
    // margins make the chart lay itself out again.
    if (margins != chart_->margins()) chart_->setMargins(margins);
    comparedLegend_->setPos(area.left() + margins.left(), area.bottom() - bottomMargin_ - height);
}

// One area for all windows: its upper edge rises to the top over each window and lies on the
// bottom between them. Its legend entry shows only while it has a window.
void TemperatureChartWindow::drawWindows(QAreaSeries* series,
                                         const std::vector<std::pair<double, double>>& windows,
                                         bool inLegend) {
    // The axis as it is now gives the height, so the windows must be drawn again whenever its
    // range changes.
    const double top = temperatureAxis_->max();
    const double bottom = temperatureAxis_->min();
    QList<QPointF> upper;
    QList<QPointF> lower;
    // Windows from 10 to 20 and from 30 to 40 on an axis of 0 to 100 give an edge that goes up at
    // 10, down at 20, along the bottom to 30, up again and down at 40. They have to come in order
    // of time, or the edge would double back.
    for (const auto& [start, end] : windows) {
        upper << QPointF(start, bottom) << QPointF(start, top) << QPointF(end, top)
              << QPointF(end, bottom);
    }
    // The lower edge is one straight line between the same two ends. With no windows both edges
    // are empty, which clears what was drawn before.
    if (!upper.isEmpty()) lower << upper.front() << upper.back();
    series->upperSeries()->replace(upper);
    series->lowerSeries()->replace(lower);
    for (QLegendMarker* marker : chart_->legend()->markers(series)) {
        marker->setVisible(inLegend && !upper.isEmpty());
    }
}

// A scatter series has one colour and shape, so there is one for each kind of event, made when its
// first mark turns up. All are dropped and made anew, which also removes kinds that the current
// run does not have.
void TemperatureChartWindow::drawMarks() {
    for (const auto& [event, series] : marks_) {
        chart_->removeSeries(series);
        delete series;
    }
    marks_.clear();
    for (const RunTrace::Mark& mark : trace_.marks()) {
        // A reference to the map's entry, which starts as null for a new kind, so assigning the
        // new series also stores it for the marks that follow.
        QScatterSeries*& series = marks_[mark.event];
        if (series == nullptr) {
            series = new QScatterSeries;
            const std::string_view name = eventText(mark.event);
            series->setName(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
            series->setMarkerSize(11);
            // Stays for kinds without a style of their own; the loop below overrides it for the
            // others.
            series->setColor(Qt::gray);
            series->setBorderColor(Qt::white);
            for (const MarkStyle& style : kMarkStyles) {
                if (mark.event != style.event) continue;
                series->setColor(style.color);
                series->setMarkerShape(style.shape);
            }
            chart_->addSeries(series);
            series->attachAxis(timeAxis_);
            series->attachAxis(temperatureAxis_);
        }
        series->append(mark.seconds, mark.degrees);
    }
}

// Returns whether the ranges were set, so the caller knows to redraw the windows. Unless asked to
// fit afresh, it leaves them alone while all data still fits, so during a run the axes grow but do
// not shrink. Readings at 20 to 200 degrees get a margin of 9, and a run of 100 s ends its axis at
// 140: 125 with headroom, in steps of 20.
bool TemperatureChartWindow::fitAxes(bool afresh) {
    double lowest = 0;
    double highest = 100;
    bool any = false;
    const auto include = [&](double degrees) {
        // The first value replaces the 0 to 100 used for an empty chart, so those bounds do not
        // widen the range of real data.
        lowest = any ? std::min(lowest, degrees) : degrees;
        highest = any ? std::max(highest, degrees) : degrees;
        any = true;
    };
    double latest = std::max(kShortestTimeAxis, trace_.lastSeconds());
    const auto includeTrace = [&](const RunTrace& trace) {
        for (const RunTrace::Reading& reading : trace.readings()) include(reading.degrees);
        for (const RunTrace::SetPoints& step : trace.setPoints()) {
            include(step.setPoint1);
            include(step.setPoint2);
        }
        latest = std::max(latest, trace.lastSeconds());
    };
    includeTrace(trace_);
    // Past runs count too, so a longer or hotter one is not cut off by the current run's ranges.
    for (const ComparedRun& run : comparedRuns_) includeTrace(run.trace);
    if (!afresh && latest <= timeAxis_->max() && lowest >= temperatureAxis_->min() &&
        highest <= temperatureAxis_->max()) {
        return false;
    }
    const double margin = std::max(kLeastTemperatureMargin, (highest - lowest) * 0.05);
    setNiceRange(timeAxis_, 0, latest * kTimeHeadroom);
    setNiceRange(temperatureAxis_, lowest - margin, highest + margin);
    return true;
}

// Replaces the past runs shown before; an empty list takes them off. Runs beyond the limit are
// dropped, since the table of colours is indexed by a run's place in the list. Unlike follow(), it
// draws while the window is hidden as well.
void TemperatureChartWindow::compare(std::vector<ComparedRun> runs) {
    if (runs.size() > kMostCompared) runs.resize(kMostCompared);
    comparedRuns_ = std::move(runs);
    drawCompared();
}

void TemperatureChartWindow::drawCompared() {
    // The series that outlast the rebuild, in their drawing order from back to front. Whatever is
    // on the chart and not in this list is deleted below, so a new lasting series must be entered
    // here.
    const std::vector<QAbstractSeries*> current = [this] {
        std::vector<QAbstractSeries*> series{soak_, temperature_};
        series.insert(series.end(), pieces_.begin(), pieces_.end());
        series.insert(series.end(), {noReading_, opening_, setPoint1_, setPoint2_});
        for (const auto& [event, marks] : marks_) series.push_back(marks);
        return series;
    }();
    // All series come off, because one that stayed would lie beneath the past runs added next. The
    // current run's are kept to be added again; the past runs' are deleted, their pieces included,
    // which no member keeps track of.
    for (QAbstractSeries* series : chart_->series()) {
        chart_->removeSeries(series);
        if (std::find(current.begin(), current.end(), series) == current.end()) delete series;
    }
    // These point at series that were just deleted.
    compared_.clear();
    comparedSetPoint1_ = comparedSetPoint2_ = nullptr;
    comparedSoak_ = nullptr;

    // The past runs first, so that the current run's series, added again after them, lie over.
    std::vector<ComparedLegend::Entry> legend;
    if (!comparedRuns_.empty()) {
        // The first run given is the one whose soak and set points are shown; doing so for all
        // would crowd the chart. Its soak is added first, to lie beneath the lines.
        const ComparedRun& selected = comparedRuns_.front();
        QColor shade = kComparedColors[0];
        shade.setAlpha(45);
        comparedSoak_ = windowsSeries(selected.tag + " soak");
        comparedSoak_->setColor(shade);
        comparedSoak_->setBorderColor(Qt::transparent);
        hideFromLegend(comparedSoak_);
    }
    for (std::size_t index = 0; index < comparedRuns_.size(); ++index) {
        const ComparedRun& run = comparedRuns_[index];
        auto* series = new QLineSeries;
        series->setName(run.name);
        setPen(series, kComparedColors[index], 1.5, Qt::SolidLine);
        QList<QPointF> points;
        for (const RunTrace::Reading& reading : run.trace.readings()) {
            points.append({reading.seconds, reading.degrees});
        }
        series->replace(points);
        attach(series);
        // As with the current run, the whole line is kept hidden and its pieces are drawn instead.
        series->setVisible(false);
        hideFromLegend(series);
        compared_.push_back(series);
        drawPieces(run.trace, run.name, series->pen(), false);
        legend.push_back({run.name, series->pen(), Qt::NoBrush});
    }
    if (!comparedRuns_.empty()) {
        const ComparedRun& selected = comparedRuns_.front();
        QList<QPointF> first;
        QList<QPointF> second;
        setPointLines(selected.trace, first, second);
        comparedSetPoint1_ = new QLineSeries;
        comparedSetPoint1_->setName(selected.tag + " SP1");
        setPen(comparedSetPoint1_, kComparedColors[0], 1, Qt::DotLine);
        comparedSetPoint1_->replace(first);
        attach(comparedSetPoint1_);
        comparedSetPoint2_ = new QLineSeries;
        comparedSetPoint2_->setName(selected.tag + " SP2");
        setPen(comparedSetPoint2_, kComparedColors[0], 1, Qt::DashDotLine);
        comparedSetPoint2_->replace(second);
        attach(comparedSetPoint2_);
        // An area has no line to show, so its entry carries a brush and no pen, while the lines'
        // entries carry a pen and no brush.
        legend.push_back({comparedSoak_->name(), Qt::NoPen, comparedSoak_->brush()});
        for (QLineSeries* series : {comparedSetPoint1_, comparedSetPoint2_}) {
            hideFromLegend(series);
            legend.push_back({series->name(), series->pen(), Qt::NoBrush});
        }
    }
    // Removing a series also detached its axes, so they are attached again; otherwise it would not
    // follow the ranges.
    for (QAbstractSeries* series : current) {
        chart_->addSeries(series);
        series->attachAxis(timeAxis_);
        series->attachAxis(temperatureAxis_);
    }
    // Added again, the current run's series come back into the legend: but for its line's first
    // piece, its line is there once.
    hideFromLegend(temperature_);
    hideFromLegend(opening_);
    for (std::size_t index = 1; index < pieces_.size(); ++index) hideFromLegend(pieces_[index]);

    comparedLegend_->setEntries(std::move(legend));
    placeComparedLegend();
    // Fitted afresh, since past runs that were taken away may leave the axes too wide. The windows
    // follow, as they need the new ranges and their legend markers set again.
    fitAxes(true);
    drawSoaks();
    drawGaps();
}

// The file name's ending picks the format, in either case of letters: "a.SVG" becomes a drawing.
// Any other ending gets PNG data. A failure is thrown, not returned.
void TemperatureChartWindow::saveImage(const QString& path) const {
    const QString problem = "Unable to write the chart to " + path;
    if (QFileInfo(path).suffix().compare("svg", Qt::CaseInsensitive) == 0) {
        QSvgGenerator drawing;
        drawing.setFileName(path);
        drawing.setSize(view_->size());
        // The view box matches the widget in size, so one unit of the drawing is one pixel of the
        // window.
        drawing.setViewBox(QRect(QPoint(), view_->size()));
        drawing.setTitle(windowTitle());
        QPainter painter;
        if (!painter.begin(&drawing)) throw std::runtime_error(problem.toStdString());
        view_->render(&painter);
        // Ended before the size is checked, so that the drawing has been written out by then; a
        // file still empty counts as a failure.
        painter.end();
        if (QFileInfo(path).size() == 0) throw std::runtime_error(problem.toStdString());
        return;
    }
    if (!view_->grab().save(path, "PNG")) throw std::runtime_error(problem.toStdString());
}

void TemperatureChartWindow::saveAs() {
    const std::optional<std::string> path = dialogs_.chooseSaveFile(
        {"Save Chart", "temperature-chart.png", "PNG images (*.png);;SVG drawings (*.svg)"});
    // No path means the dialog was cancelled, and nothing is written. What saveImage() throws
    // passes on to the dispatcher that ran this.
    if (path) saveImage(QString::fromStdString(*path));
}

}  // namespace kyrno
