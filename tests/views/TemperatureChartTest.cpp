// The temperature chart as the operator sees it and saves it: its drawing, written by "Save
// Chart..." and read back as SVG, has no line across a stretch without readings, hatches each
// one, and names every compared run in full.
#include <gtest/gtest.h>

#include <QChart>
#include <QChartView>
#include <QCoreApplication>
#include <QFile>
#include <QGraphicsScene>
#include <QLineSeries>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QTransform>
#include <QXmlStreamReader>
#include <cmath>
#include <limits>
#include <map>
#include <vector>

#include "ComparedLegend.h"
#include "RecordingDialogs.h"
#include "SimRuntime.h"
#include "TemperatureChartWindow.h"

namespace kyrno::testing {
namespace {

constexpr float kNoTemperature = std::numeric_limits<float>::quiet_NaN();

// A trap run as the window tells it: set point 1 written for 7 s before the first reading, a
// reading a second up at `rate` to 450, a soak, the write of set point 2 leaving 8 s without
// readings, then down at 10 a second to its end of analysis.
RunTrace trapRun(int run, double rate) {
    const QDateTime start(QDate(2031, 3, 4), QTime(9, run), QTimeZone(3600));
    RunTrace trace;
    const auto at = [&](double seconds) { return start.addMSecs(std::llround(seconds * 1000)); };
    trace.add(at(0), run, RunEvent::RunStart, 450, 40, kNoTemperature, "trap");
    double seconds = 7;
    for (double degrees = 40; degrees < 450; degrees += rate, ++seconds) {
        trace.add(at(seconds), run, RunEvent::Temperature, 450, 40, static_cast<float>(degrees),
                  "");
    }
    trace.add(at(seconds), run, RunEvent::SoakStart, 450, 40, kNoTemperature, "");
    trace.add(at(seconds += 10), run, RunEvent::SoakEnd, 450, 40, kNoTemperature, "");
    seconds += 8;
    for (double degrees = 440; degrees > 40; degrees -= 10, ++seconds) {
        trace.add(at(seconds), run, RunEvent::Temperature, 450, 40, static_cast<float>(degrees),
                  "");
        if (degrees == 50)
            trace.add(at(seconds), run, RunEvent::TemperatureDown, 450, 40, kNoTemperature, "");
    }
    trace.add(at(seconds), run, RunEvent::EndOfAnalysis, 450, 40, kNoTemperature, "");
    return trace;
}

// What a saved drawing holds: the straight segments of every stroke by its colour, the x-extent
// of every area filled with a pattern, and every text.
struct Drawing {
    std::map<QString, std::vector<QLineF>> segments;
    std::map<QString, int> strokes;
    std::vector<std::pair<double, double>> patterned;
    QStringList texts;
};

QTransform transformOf(const QString& text) {
    const QStringList numbers = text.mid(7, text.size() - 8).split(',');
    if (!text.startsWith("matrix(") || numbers.size() != 6) return {};
    return QTransform(numbers[0].toDouble(), numbers[1].toDouble(), numbers[2].toDouble(),
                      numbers[3].toDouble(), numbers[4].toDouble(), numbers[5].toDouble());
}

// The points of a polyline's "points" or of a path's "d" made of moves and lines (a curve counts
// by its end): each stroke of the pen begins a new list.
std::vector<std::vector<QPointF>> strokesOf(const QString& name, const QXmlStreamAttributes& in) {
    std::vector<std::vector<QPointF>> strokes;
    QString text =
        name == "polyline" ? "M" + in.value("points").toString() : in.value("d").toString();
    text.replace(',', ' ');
    for (const QChar command : {'M', 'L', 'C', 'Z'})
        text.replace(command, QString(" %1 ").arg(command));
    const QStringList tokens = text.split(' ', Qt::SkipEmptyParts);
    std::vector<double> numbers;
    const auto flush = [&](QChar command) {
        const std::size_t step = command == 'C' ? 6 : 2;
        for (std::size_t at = 0; at + step <= numbers.size(); at += step) {
            if (command == 'M' && at == 0) strokes.emplace_back();
            if (strokes.empty()) strokes.emplace_back();
            strokes.back().push_back({numbers[at + step - 2], numbers[at + step - 1]});
        }
        numbers.clear();
    };
    QChar command = 'M';
    for (const QString& token : tokens) {
        if (token.size() == 1 && token[0].isLetter()) {
            flush(command);
            command = token[0];
            continue;
        }
        numbers.push_back(token.toDouble());
    }
    flush(command);
    return strokes;
}

Drawing readDrawing(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    Drawing drawing;
    // The group attributes in force, innermost last.
    std::vector<QXmlStreamAttributes> groups;
    const auto inherited = [&](const char* name) {
        for (auto group = groups.rbegin(); group != groups.rend(); ++group) {
            if (group->hasAttribute(name)) return group->value(name).toString();
        }
        return QString();
    };
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isEndElement() && xml.name() == QLatin1String("g")) groups.pop_back();
        if (!xml.isStartElement()) continue;
        const QString name = xml.name().toString();
        if (name == "g") {
            groups.push_back(xml.attributes());
            continue;
        }
        if (name == "text") {
            drawing.texts << xml.readElementText(QXmlStreamReader::IncludeChildElements);
            continue;
        }
        if (name != "polyline" && name != "path") continue;
        const QTransform transform = transformOf(inherited("transform"));
        const QString stroke = inherited("stroke");
        const bool filled = !xml.attributes().hasAttribute("fill");
        for (const std::vector<QPointF>& points : strokesOf(name, xml.attributes())) {
            if (points.empty()) continue;
            if (filled && inherited("fill").startsWith("url(#fillpattern")) {
                double low = transform.map(points.front()).x();
                double high = low;
                for (const QPointF& point : points) {
                    low = std::min(low, transform.map(point).x());
                    high = std::max(high, transform.map(point).x());
                }
                drawing.patterned.emplace_back(low, high);
            }
            // Dashed and dotted strokes are the set points'.
            if (stroke.isEmpty() || stroke == "none" || inherited("stroke-opacity") == "0" ||
                !inherited("stroke-dasharray").isEmpty()) {
                continue;
            }
            ++drawing.strokes[stroke];
            for (std::size_t at = 1; at < points.size(); ++at) {
                drawing.segments[stroke].push_back(
                    {transform.map(points[at - 1]), transform.map(points[at])});
            }
        }
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return drawing;
}

// The chart of a run at its default size, with past runs laid beside it.
class ChartDrawing : public ::testing::Test {
protected:
    void SetUp() override {
        chart.show();
        std::vector<TemperatureChartWindow::ComparedRun> runs;
        for (int run = 1; run <= 8; ++run) {
            runs.push_back({QStringLiteral("#%1 03-04 09:%2").arg(run).arg(run, 2, 10, QChar('0')),
                            QStringLiteral("#%1").arg(run), trapRun(run, 20 - run)});
        }
        compared = runs;
        chart.compare(std::move(runs));
        // The chart lays itself out again in an event of its own, as it does on the screen.
        QCoreApplication::processEvents();
    }

    // Saved as the operator saves it.
    Drawing save() {
        const QString path = folder.filePath("chart.svg");
        dialogs.answerSaveDialog(path.toStdString());
        chart.saveButton->click();
        return readDrawing(path);
    }
    // Where a moment of a run stands across the drawing.
    double xOf(double seconds) const {
        const QChartView& view = *static_cast<QChartView*>(chart.chart()->scene()->views().front());
        const QPointF inChart = chart.chart()->mapToPosition({seconds, 100});
        return view.mapFromScene(chart.chart()->mapToScene(inChart)).x();
    }
    // The middles of a trace's stretches without readings, across the drawing.
    std::vector<double> gapMiddles(const RunTrace& run) const {
        std::vector<double> middles;
        for (const RunTrace::Gap& gap : run.gaps())
            middles.push_back(xOf((gap.start + gap.end) / 2));
        return middles;
    }

    SimRuntime runtime;
    RecordingDialogs dialogs{runtime};
    RunTrace trace = trapRun(9, 25);
    TemperatureChartWindow chart{trace, runtime, dialogs};
    std::vector<TemperatureChartWindow::ComparedRun> compared;
    QTemporaryDir folder;
};

TEST_F(ChartDrawing, NoLineCrossesAStretchWithoutReadingsAndEachIsHatched) {
    ASSERT_EQ(trace.gaps().size(), 1u);
    ASSERT_TRUE(trace.opening());
    const Drawing drawing = save();

    // The current run in its blue, then each compared run in its colour.
    std::vector<std::pair<QString, const RunTrace*>> lines{{"#003cb4", &trace}};
    for (std::size_t index = 0; index < compared.size(); ++index) {
        lines.push_back(
            {chart.comparedSeries()[index]->pen().color().name(), &compared[index].trace});
    }
    for (const auto& [colour, run] : lines) {
        SCOPED_TRACE(colour.toStdString());
        const auto segments = drawing.segments.find(colour);
        ASSERT_NE(segments, drawing.segments.end()) << "the line is not drawn";
        EXPECT_GE(drawing.strokes.at(colour), 2) << "the line is one stroke across its gap";
        std::vector<double> middles = gapMiddles(*run);
        middles.push_back(xOf(run->opening()->end / 2));
        for (const QLineF& segment : segments->second) {
            for (const double middle : middles) {
                EXPECT_FALSE(std::min(segment.x1(), segment.x2()) < middle - 0.5 &&
                             std::max(segment.x1(), segment.x2()) > middle + 0.5)
                    << "a segment from x " << segment.x1() << " to " << segment.x2()
                    << " crosses a gap at " << middle;
            }
        }
    }

    // The current run's gap and its set point 1 write are hatched.
    std::vector<double> hatched = gapMiddles(trace);
    hatched.push_back(xOf(trace.opening()->end / 2));
    for (const double middle : hatched) {
        EXPECT_TRUE(std::any_of(
            drawing.patterned.begin(), drawing.patterned.end(),
            [&](const auto& area) { return area.first < middle && middle < area.second; }))
            << "no hatch at x " << middle;
    }
}

// Eight compared runs at the chart's default size, over a whole run with every phase marked:
// each is named in full, under the chart's own legend, and nothing in either is cut short.
TEST_F(ChartDrawing, TheLegendNamesEveryComparedRunInFull) {
    const Drawing drawing = save();
    for (const TemperatureChartWindow::ComparedRun& run : compared) {
        EXPECT_TRUE(drawing.texts.contains(run.name)) << run.name.toStdString();
    }
    for (const QString& text : drawing.texts) {
        EXPECT_FALSE(text.contains("...") || text.contains(QChar(0x2026))) << text.toStdString();
    }
    const ComparedLegend& legend = *chart.comparedLegend();
    ASSERT_EQ(legend.entries().size(), compared.size() + 3)
        << "the runs, then #1's soak and set points";
    const QRectF placed = legend.mapRectToScene(legend.boundingRect());
    const QRectF whole = chart.chart()->mapRectToScene(chart.chart()->rect());
    const QRectF plot = chart.chart()->mapRectToScene(chart.chart()->plotArea());
    const QRectF chartLegend =
        chart.chart()->legend()->mapRectToScene(chart.chart()->legend()->boundingRect());
    EXPECT_TRUE(whole.contains(placed)) << "the legend runs off the chart";
    EXPECT_GE(placed.top(), plot.bottom()) << "the legend covers the plot";
    EXPECT_GE(placed.top(), chartLegend.bottom()) << "the legends overlap";
    EXPECT_GT(plot.height(), whole.height() / 2) << "the legend leaves the plot too little room";
}

}  // namespace
}  // namespace kyrno::testing
