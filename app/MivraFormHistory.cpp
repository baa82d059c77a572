// The run history and the heater's health: every run in the run records, listed and compared on
// the temperature chart, and a quiet word in the status bar when the latest runs heat markedly
// slower than the lab's usual. Both read the records at start and when the history is opened,
// and take each line the record writes as it is written.
#include <QLabel>
#include <QStatusBar>

#include "MivraForm.h"
#include "OperatorMessages.h"
#include "RunHistoryWindow.h"

namespace kyrno {

namespace {

// The warning wraps over this many lines of the narrow window.
constexpr int kWarningLines = 3;

}  // namespace

RunHistoryWindow* TMivraForm::runHistoryWindow() const {
    return runHistoryWindow_;
}

void TMivraForm::buildHeaterWarning() {
    heaterWarning = new QLabel;
    heaterWarning->setObjectName("HeaterWarning");
    heaterWarning->setWordWrap(true);
    heaterWarning->setTextFormat(Qt::RichText);
    heaterWarning->setText(
        QStringLiteral("<a href=\"health\" style=\"color: rgb(170, 85, 0);\">%1</a>")
            .arg(HeaterHealthRule::kSlowerWarning));
    heaterWarning->setToolTip("Open the run history's heater health page");
    heaterWarning->setFixedHeight(heaterWarning->fontMetrics().lineSpacing() * kWarningLines);
    connect(heaterWarning, &QLabel::linkActivated, this, [this] {
        dispatch([this] {
            RunHistory1Click();
            runHistoryWindow_->showHealth();
        });
    });
    hotHeaterWarning = new QLabel(QString::fromStdString(messages::kHeaterMayBeHot));
    hotHeaterWarning->setObjectName("HotHeaterWarning");
    hotHeaterWarning->setWordWrap(true);
    hotHeaterWarning->setStyleSheet("color: rgb(200, 0, 0);");
    hotHeaterWarning->setFixedHeight(hotHeaterWarning->fontMetrics().lineSpacing() * kWarningLines);
    statusBar()->setSizeGripEnabled(false);
    statusBar()->addWidget(heaterWarning, 1);
    statusBar()->addWidget(hotHeaterWarning, 1);
    heaterWarning->hide();
    hotHeaterWarning->hide();
    statusBar()->hide();
}

void TMivraForm::RunHistory1Click() {
    if (!runHistoryWindow_) {
        runHistoryWindow_ = new RunHistoryWindow(runHistory_, heaterRule_, platform_.runtime,
                                                 platform_.dialogs, platform_.wallClock, this);
        connect(runHistoryWindow_, &RunHistoryWindow::compareRequested, this,
                [this](const std::vector<TemperatureChartWindow::ComparedRun>& runs) {
                    dispatch([this, runs] { compareRuns(runs); });
                });
        restorePlace(kHistoryPlace, *runHistoryWindow_);
    }
    // Another program may have changed the records.
    readRunHistory();
    runHistoryWindow_->show();
    runHistoryWindow_->raise();
    runHistoryWindow_->activateWindow();
}

void TMivraForm::readRunHistory() {
    runHistory_.setFolder(runRecord_.folder());
    if (runHistory_.update() && runHistoryWindow_) runHistoryWindow_->historyChanged();
    const std::vector<RecordedRun>& runs = runHistory_.runs();
    lastHeatingRate_.reset();
    for (auto run = runs.rbegin(); run != runs.rend() && !lastHeatingRate_; ++run) {
        if (run->kind == "trap") lastHeatingRate_ = run->heatingRate;
    }
    showHeaterHealth(judgeHeater(runs, heaterRule_));
}

void TMivraForm::followHistory(const RunRecord::Written& written) {
    if (!runHistory_.take(written)) return;
    if (runHistoryWindow_) runHistoryWindow_->historyChanged();
    showHeaterHealth(judgeHeater(runHistory_.runs(), heaterRule_));
}

void TMivraForm::showHeaterHealth(const HeaterHealth& health) {
    heaterHealth_ = health;
    heaterSlower_ = health.slower;
    showStatusWords();
}

void TMivraForm::warnHeaterMayBeHot(bool on) {
    heaterMayBeHot_ = on;
    showStatusWords();
}

// One word at a time in the narrow window: a heater that may be at set point 1 matters more
// than a slow one.
void TMivraForm::showStatusWords() {
    const bool slowerShown = heaterSlower_ && !heaterMayBeHot_;
    const bool shown = heaterSlower_ || heaterMayBeHot_;
    if (slowerShown == heaterWarning->isVisibleTo(this) &&
        heaterMayBeHot_ == hotHeaterWarning->isVisibleTo(this) &&
        shown == statusBar()->isVisibleTo(this)) {
        return;
    }
    const int client = clientHeight();
    heaterWarning->setVisible(slowerShown);
    hotHeaterWarning->setVisible(heaterMayBeHot_);
    statusBar()->setVisible(shown);
    setClientSize(kClientWidth, client);
}

// The chart opens to show them, without taking the operator away from the list.
void TMivraForm::compareRuns(const std::vector<TemperatureChartWindow::ComparedRun>& runs) {
    TemperatureChartWindow& chart = chartWindow();
    chart.compare(runs);
    if (!chart.isVisible()) chart.show();
}

}  // namespace kyrno
