// The views that follow the program without changing what it does: the temperature chart of the
// current run, the monitor of both serial lines and the remote access's dialog, each opened from
// the View menu and made when first opened. Closed, the chart costs only the run's bounded trace
// and the monitor nothing.
#include <QMenuBar>

#include "LineMonitorWindow.h"
#include "MivraForm.h"
#include "RemoteAccess.h"
#include "RemoteAccessWindow.h"
#include "RemoteAddresses.h"
#include "TemperatureChartWindow.h"

namespace kyrno {

namespace {

// show() alone can leave a window that is already open behind the others; raise() and
// activateWindow() bring it forward, so choosing its menu entry again finds it.
void bringUp(QWidget* window) {
    window->show();
    window->raise();
    window->activateWindow();
}

}  // namespace

// Null until chartWindow() has made the chart; asking here does not make one.
TemperatureChartWindow* TMivraForm::temperatureChart() const {
    return temperatureChart_;
}

LineMonitorWindow* TMivraForm::lineMonitor() const {
    return lineMonitor_;
}

RemoteAccessWindow* TMivraForm::remoteAccessWindow() const {
    return remoteAccessWindow_;
}

void TMivraForm::buildViewMenu() {
    QMenu* view = menuBar()->addMenu("&View");
    TemperatureChart1 = view->addAction("&Temperature Chart");
    LineMonitor1 = view->addAction("&Line Monitor");
    RunHistory1 = view->addAction("&Run History");
    RemoteAccess1 = view->addAction("Remote &Access...");
    connect(TemperatureChart1, &QAction::triggered, this,
            [this] { dispatch([this] { TemperatureChart1Click(); }); });
    connect(LineMonitor1, &QAction::triggered, this,
            [this] { dispatch([this] { LineMonitor1Click(); }); });
    connect(RunHistory1, &QAction::triggered, this,
            [this] { dispatch([this] { RunHistory1Click(); }); });
    connect(RemoteAccess1, &QAction::triggered, this,
            [this] { dispatch([this] { RemoteAccess1Click(); }); });
}

void TMivraForm::followRun(const QDateTime& at, RunEvent event, float setPoint1, float setPoint2,
                           float temperature, const QString& detail) {
    // The trace takes the event whether or not a chart exists, so a chart made in mid-run is built
    // on a trace already being kept. The add comes first because the chart follows by the change
    // it returns.
    const RunTrace::Change change =
        runTrace_.add(at, runRecord_.run(), event, setPoint1, setPoint2, temperature, detail);
    if (temperatureChart_) temperatureChart_->follow(change);
    if (event == RunEvent::RunEnd) countRunEnd(detail);
}

TemperatureChartWindow& TMivraForm::chartWindow() {
    if (!temperatureChart_) {
        temperatureChart_ =
            new TemperatureChartWindow(runTrace_, platform_.runtime, platform_.dialogs, this);
        restorePlace(kChartPlace, *temperatureChart_);
    }
    return *temperatureChart_;
}

void TMivraForm::TemperatureChart1Click() {
    bringUp(&chartWindow());
}

void TMivraForm::LineMonitor1Click() {
    if (!lineMonitor_) {
        lineMonitor_ = new LineMonitorWindow(lineTraffic_, platform_.runtime, platform_.dialogs,
                                             platform_.wallClock, this);
        restorePlace(kMonitorPlace, *lineMonitor_);
    }
    bringUp(lineMonitor_);
}

void TMivraForm::RemoteAccess1Click() {
    // The connections are made once, with the dialog: repeated at each opening, they would carry
    // out one request several times. A request that alters a setting comes back through changed()
    // to showRemoteAccess().
    if (!remoteAccessWindow_) {
        remoteAccessWindow_ = new RemoteAccessWindow(this);
        RemoteAccess& access = remoteAccess();
        connect(remoteAccessWindow_, &RemoteAccessWindow::enableRequested, this,
                [this](bool on) { dispatch([this, on] { remoteAccess().setEnabled(on); }); });
        connect(remoteAccessWindow_, &RemoteAccessWindow::addressRequested, this,
                [this](const QString& address) {
                    dispatch([this, address] { remoteAccess().setAddress(address); });
                });
        connect(remoteAccessWindow_, &RemoteAccessWindow::newTokenRequested, this,
                [this] { dispatch([this] { remoteAccess().makeNewToken(); }); });
        connect(&access, &RemoteAccess::changed, this, &TMivraForm::showRemoteAccess);
    }
    // The machine's interfaces as they are now: an adapter may have come or gone since.
    remoteAccessWindow_->setAddressChoices(remoteAddressChoices());
    // changed() comes only when the server is set up again, so a dialog just made would show no
    // state without this call.
    showRemoteAccess();
    bringUp(remoteAccessWindow_);
}

void TMivraForm::showRemoteAccess() {
    if (!remoteAccessWindow_) return;
    const RemoteAccess::State state = remoteAccess().state();
    // Filled by position, so the order must match what showState() takes: the first three values
    // are all bool, and two of them swapped would still compile.
    remoteAccessWindow_->showState({state.enabled, state.serving, state.tls, state.address,
                                    state.port, state.url, state.problem});
}

SerialPort::TrafficObserver TMivraForm::tapOf(TrafficLine line) {
    // lineMonitor_ is looked up at each call, so a monitor opened later is told without a new tap.
    // The bytes are stored before it is told, so that it finds them in lineTraffic_. The tap holds
    // the form's pointer and must not be called once the form is gone.
    return [this, line](TrafficDirection direction, std::string_view bytes) {
        lineTraffic_.take(platform_.wallClock(), line, direction, bytes);
        if (lineMonitor_) lineMonitor_->trafficAdded();
    };
}

std::unique_ptr<SerialPort> TMivraForm::makeControllerPort() {
    std::unique_ptr<SerialPort> port = platform_.makeSerialPort();
    // A borrowed pointer: the caller owns the port, and controllerPort_ is good only while that
    // port lives. The observer is set before the port is handed over, so the caller cannot use it
    // untapped.
    controllerPort_ = port.get();
    port->setTrafficObserver(tapOf(TrafficLine::Controller));
    return port;
}

}  // namespace kyrno
