// The views that follow the program without changing what it does: the temperature chart of the
// current run and the monitor of both serial lines, each opened from the View menu and made when
// first opened. Closed, the chart costs only the run's bounded trace and the monitor nothing.
#include <QMenuBar>

#include "LineMonitorWindow.h"
#include "MivraForm.h"
#include "TemperatureChartWindow.h"

namespace kyrno {

namespace {

void bringUp(QWidget* window) {
    window->show();
    window->raise();
    window->activateWindow();
}

}  // namespace

TemperatureChartWindow* TMivraForm::temperatureChart() const {
    return temperatureChart_;
}

LineMonitorWindow* TMivraForm::lineMonitor() const {
    return lineMonitor_;
}

void TMivraForm::buildViewMenu() {
    QMenu* view = menuBar()->addMenu("&View");
    TemperatureChart1 = view->addAction("&Temperature Chart");
    LineMonitor1 = view->addAction("&Line Monitor");
    connect(TemperatureChart1, &QAction::triggered, this,
            [this] { dispatch([this] { TemperatureChart1Click(); }); });
    connect(LineMonitor1, &QAction::triggered, this,
            [this] { dispatch([this] { LineMonitor1Click(); }); });
    connect(this, &TMivraForm::runEvent, this, &TMivraForm::followRun);
}

void TMivraForm::followRun(const QDateTime& at, int run, const QString& event, float setPoint1,
                           float setPoint2, float temperature, const QString& detail) {
    const RunTrace::Change change =
        runTrace_.add(at, run, event, setPoint1, setPoint2, temperature, detail);
    if (temperatureChart_) temperatureChart_->follow(change);
}

void TMivraForm::TemperatureChart1Click() {
    if (!temperatureChart_) {
        temperatureChart_ = new TemperatureChartWindow(runTrace_, this);
        restorePlace(kChartPlace, *temperatureChart_);
    }
    bringUp(temperatureChart_);
}

void TMivraForm::LineMonitor1Click() {
    if (!lineMonitor_) {
        lineMonitor_ =
            new LineMonitorWindow(platform_.runtime, platform_.dialogs, platform_.wallClock, this);
        connect(lineMonitor_, &LineMonitorWindow::listeningChanged, this, &TMivraForm::tapLines);
        restorePlace(kMonitorPlace, *lineMonitor_);
    }
    bringUp(lineMonitor_);
}

void TMivraForm::tapLines(bool on) {
    const auto tap = [this](TrafficLine line) -> SerialPort::TrafficObserver {
        return [monitor = lineMonitor_, line](TrafficDirection direction, std::string_view bytes) {
            if (monitor) monitor->take(line, direction, bytes);
        };
    };
    Port->setTrafficObserver(on ? tap(TrafficLine::Detector) : nullptr);
    if (controllerPort_) {
        controllerPort_->setTrafficObserver(on ? tap(TrafficLine::Controller) : nullptr);
    }
}

std::unique_ptr<SerialPort> TMivraForm::makeControllerPort() {
    std::unique_ptr<SerialPort> port = platform_.makeSerialPort();
    controllerPort_ = port.get();
    return port;
}

}  // namespace kyrno
