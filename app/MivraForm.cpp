#include "MivraForm.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolButton>

#include "Cal3300.h"
#include "ColorPanel.h"
#include "Colors.h"
#include "MivraAbout.h"
#include "RadioGroup.h"
#include "RemoteAccess.h"
#include "Resources.h"
#include "SpinEdit.h"
#include "StatusLight.h"

namespace kyrno {

namespace {

QGroupBox* groupBox(const QString& caption, const QRect& place, QWidget* parent) {
    auto* group = new QGroupBox(caption, parent);
    group->setGeometry(place);
    return group;
}

QLabel* label(const QString& text, const QRect& place, QWidget* parent) {
    auto* result = new QLabel(text, parent);
    result->setGeometry(place);
    return result;
}

ColorPanel* led(const QRect& place, QWidget* parent) {
    auto* panel = new ColorPanel(parent);
    panel->setGeometry(place);
    panel->setColor(colors::green);
    return panel;
}

StatusLight* lamp(const QString& hint, const QColor& lit, const QColor& unlit, const QRect& place,
                  QWidget* parent) {
    auto* light = new StatusLight(lit, unlit, parent);
    light->setGeometry(place);
    light->setToolTip(hint);
    return light;
}

// Text sizes are given as the height of a line of text; a font's pixel size is its em, about
// four fifths of that.
int emForLineHeight(int lineHeight) {
    return (lineHeight * 4 + 2) / 5;
}

QString colored(const QColor& color, int lineHeight = 0) {
    QString sheet = QStringLiteral("color: %1;").arg(color.name());
    if (lineHeight > 0)
        sheet += QStringLiteral(" font-size: %1px;").arg(emForLineHeight(lineHeight));
    return sheet;
}

}  // namespace

TMivraForm::TMivraForm(FormPlatform platform)
    : platform_(std::move(platform)), Port(platform_.makeSerialPort()) {
    initResources();
    setObjectName("MivraForm");
    setWindowTitle("Kyrno");
    QFont font("MS Sans Serif");
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(emForLineHeight(14));
    setFont(font);
    buildControls();
    buildMenu();
    buildHeaterWarning();
    Port->setTrafficObserver(tapOf(TrafficLine::Detector));
    move(496, 141);
    setClientSize(kClientWidth, kHeightWithoutTesq);

    // The detector's line: 2400 baud, 7 data bits, no parity, 2 stop bits, DTR up, RTS down,
    // no flow control.
    Port->setLineSettings({2400, 7, Parity::None, 2});
    Port->setDtr(true);
    Port->setRts(false);
    Port->onDataAvailable([this](int count) { PortTriggerAvail(count); });
    Port->onModemStatus([this] { PortTriggerModemStatus(); });
    Port->onTimerTrigger([this](TriggerHandle handle) { PortTriggerTimer(handle); });

    dispatch([this] { FormCreate(); });
}

// The controller's port goes with the controller component, a child destroyed after the line
// traffic: neither port may reach the traffic from then on. The remote access, which reads the
// window, goes before anything it reads.
TMivraForm::~TMivraForm() {
    delete remoteAccess_;
    Port->setTrafficObserver(nullptr);
    if (controllerPort_) controllerPort_->setTrafficObserver(nullptr);
}

void TMivraForm::buildControls() {
    auto* client = new QWidget(this);
    setCentralWidget(client);

    ActiveLed = led({12, 1, 13, 13}, client);
    ReplyLed = led({31, 1, 13, 13}, client);
    StreamLed = led({51, 1, 12, 13}, client);

    QGroupBox* reading = groupBox("Signal Reading", {12, 15, 126, 51}, client);
    reading->setStyleSheet("QGroupBox, QGroupBox::title { " + colored(colors::navy, 15) + " }");
    Signal = label("0.000", {15, 21, 97, 21}, reading);
    Signal->setAlignment(Qt::AlignCenter);
    Signal->setFrameShape(QFrame::Box);
    Signal->setLineWidth(1);
    // A reading the status poll no longer refreshes is greyed, so it never passes for a live one.
    Signal->setStyleSheet("QLabel { background-color: white; border: 1px solid black; " +
                          colored(colors::red, 15) +
                          " } QLabel:disabled { color: " + colors::stale.name() + "; }");

    rgGain = new RadioGroup("Gain Setting", {"1", "10", "100", "1000"}, client);
    rgGain->setObjectName("rgGain");
    rgGain->setGeometry(12, 70, 126, 107);
    rgGain->onClick([this] { dispatch([this] { rgGainClick(); }); });
    rgMode = new RadioGroup("Mode Setting", {"Ratio", "Ref", "Emission"}, client);
    rgMode->setObjectName("rgMode");
    rgMode->setGeometry(12, 180, 126, 85);
    rgMode->onClick([this] { dispatch([this] { rgModeClick(); }); });

    QGroupBox* gas = groupBox("Gas Status", {12, 267, 126, 68}, client);
    label("Argon:", {10, 23, 45, 16}, gas)->setStyleSheet(colored(colors::navy));
    Label1 = label("Absent", {59, 23, 53, 16}, gas);
    label("Air:", {10, 43, 45, 16}, gas);
    Label2 = label("Absent", {59, 43, 53, 16}, gas);
    for (QLabel* status : {Label1, Label2}) {
        status->setAlignment(Qt::AlignCenter);
        QFont bold = status->font();
        bold.setBold(true);
        status->setFont(bold);
        showGas(status, false);
    }

    QGroupBox* filter = groupBox("Filter", {12, 338, 126, 60}, client);
    speFilter = new SpinEdit(filter);
    speFilter->setGeometry(10, 23, 69, 26);
    speFilter->setRange(1, 64);
    speFilter->setValue(32);
    speFilter->findChild<QLineEdit*>()->setMaxLength(2);
    btnSetFilter = new QToolButton(filter);
    btnSetFilter->setGeometry(89, 22, 28, 27);
    btnSetFilter->setToolTip("Apply Filter");
    btnSetFilter->setIcon(QIcon(":/images/filter.xpm"));
    connect(btnSetFilter, &QToolButton::clicked, this,
            [this] { dispatch([this] { btnSetFilterClick(); }); });

    // The "Tesq" group starts below the client height without the accessory, so it shows whole
    // only when the window grows for it.
    QGroupBox* tesq = groupBox("Tesq", {12, 403, 126, 96}, client);
    ApdsLightSTime = lamp("Soak", colors::yellow, colors::olive, {96, 22, 16, 16}, tesq);
    ApdsLightSample = lamp("Sample Trap", colors::lime, colors::green, {96, 45, 16, 16}, tesq);
    pdsLighttHeat = lamp("Hot", colors::red, colors::maroon, {96, 67, 16, 16}, tesq);
    buildTesq(tesq);
}

// Each title and entry has its mnemonic (Alt+F opens "File"); "Exit" has the desktop's quit key
// too (Ctrl+Q), which goes through the same close query as the entry.
void TMivraForm::buildMenu() {
    QMenu* file = menuBar()->addMenu("&File");
    Keepontop1 = file->addAction("&Keep on top");
    Keepontop1->setCheckable(true);
    Keepontop1->setChecked(true);
    UseCal33001 = file->addAction("&Use Tesq");
    UseCal33001->setCheckable(true);
    Reset1 = file->addAction("&Reset");
    file->addSeparator();
    Exit1 = file->addAction("E&xit");
    Exit1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    buildViewMenu();
    QMenu* help = menuBar()->addMenu("&Help");
    About1 = help->addAction("&About");

    // A checkable entry has inverted its check mark by the time its handler runs.
    connect(Keepontop1, &QAction::triggered, this,
            [this] { dispatch([this] { cbKeepOnTopClick(); }); });
    connect(UseCal33001, &QAction::triggered, this,
            [this] { dispatch([this] { UseCal33001Click(); }); });
    connect(Reset1, &QAction::triggered, this, [this] { dispatch([this] { btnResetClick(); }); });
    connect(Exit1, &QAction::triggered, this, [this] { dispatch([this] { Exit1Click(); }); });
    connect(About1, &QAction::triggered, this, [this] { dispatch([this] { About1Click(); }); });
}

void TMivraForm::dispatch(const std::function<void()>& handler) {
    platform_.runtime.dispatcher().run(handler);
}

void TMivraForm::FormCreate() {
    FActive = false;
    TrigMS = TrigDSR = TrigInit = TrigCheckGas = 0;
    OkCounter = 0;
    Max_Height = kHeightWithoutTesq;
    myresize = true;
    showing = false;
    stopStatusPoll();
    LoadSettings();
    startRemoteAccess();
    tellUnfinishedRun();
    // After the start-up exchange has begun: the first reading of a year of records takes a
    // moment.
    platform_.runtime.post([form = QPointer<TMivraForm>(this)] {
        if (!form) return;
        form->dispatch([form] {
            form->readRunHistory();
            form->recallInterruptedRun();
        });
    });
    OpenDetectorPort();
}

void TMivraForm::FormShow() {
    showing = true;
}

void TMivraForm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    dispatch([this] {
        FormShow();
        // A folded window shown again (its stay-on-top changed) stays as the operator left it.
        if (!collapsedSize_) FormResize();
    });
}

void TMivraForm::FormResize() {
    if (myresize) setClientSize(kClientWidth, Max_Height);
}

void TMivraForm::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    if (collapsedSize_ && event->size() == *collapsedSize_) return;
    collapsedSize_.reset();
    dispatch([this] { FormResize(); });
}

void TMivraForm::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange) return;
    if (windowState() & Qt::WindowMinimized) {
        dispatch([this] { AppMinimize(); });
    } else {
        // Restoring or maximising is a change of size: the size rule answers it.
        collapsedSize_.reset();
        dispatch([this] { FormResize(); });
    }
}

// Folded, the window has no frame control that unfolds it (its size is fixed, and the window
// manager's restore finds nothing minimised): a click on it does. The presses its controls take
// (the menu bar's) do not reach here.
void TMivraForm::mousePressEvent(QMouseEvent* event) {
    QMainWindow::mousePressEvent(event);
    if (!collapsedSize_) return;
    collapsedSize_.reset();
    dispatch([this] { FormResize(); });
}

// Minimising leaves the window where it is, folded to the LED row and the signal reading.
void TMivraForm::AppMinimize() {
    myresize = false;
    const QPoint place = pos();
    setWindowState(windowState() & ~Qt::WindowMinimized);
    setClientSize(kClientWidth, kCollapsedHeight);
    move(place);
    collapsedSize_ = size();
    myresize = true;
}

// The status bar, below the client area, shows only while it has something to say.
int TMivraForm::statusHeight() const {
    return statusBar()->isVisibleTo(this) ? statusBar()->sizeHint().height() : 0;
}

void TMivraForm::setClientSize(int width, int height) {
    setFixedSize(width, height + menuBar()->sizeHint().height() + statusHeight());
}

int TMivraForm::clientHeight() const {
    return height() - menuBar()->sizeHint().height() - statusHeight();
}

bool TMivraForm::stayOnTop() const {
    return windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

void TMivraForm::setStayOnTop(bool on) {
    if (on == stayOnTop()) return;
    const bool visible = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, on);
    // Changing a window's flags hides it; show it again where it was.
    if (visible) show();
}

void TMivraForm::cbKeepOnTopClick() {
    setStayOnTop(Keepontop1->isChecked());
}

void TMivraForm::Exit1Click() {
    close();
}

void TMivraForm::About1Click() {
    ShowAboutBox({platform_.runtime.dispatcher(), platform_.dialogs, platform_.executablePath,
                  [clock = platform_.wallClock] { return clock().date(); }, platform_.openUrl},
                 this);
}

// The close query refuses while a trap run or a tuning run is in progress; the end of a
// termination request is not asked.
void TMivraForm::closeEvent(QCloseEvent* event) {
    if (ending_ == Ending::Closed) {
        event->accept();
        return;
    }
    bool allowed = ending_ == Ending::Now;
    if (!allowed) {
        queryingClose_ = true;
        dispatch([this, &allowed] { allowed = FormCloseQuery(); });
        queryingClose_ = false;
    }
    // A termination that finished while the query's box was up ends the program.
    allowed = allowed || ending_ == Ending::Now;
    if (!allowed) {
        event->ignore();
        return;
    }
    event->accept();
    ending_ = Ending::Closed;
    emit closed();
}

void TMivraForm::FormDestroy() {
    // The detector is told to reset on the way out whether or not the settings could be saved;
    // a failed save is reported after that.
    std::exception_ptr saveFailure;
    try {
        SaveSettings();
    } catch (...) {
        saveFailure = std::current_exception();
    }
    // A run the program's end cut short gets its outcome line, and an open controller line its
    // close.
    if (isRunStage(stage_)) {
        if (runEndCause_.empty()) runEndCause_ = "program ended";
        enterStage(RunStage::Closed);
    }
    if (Cal33001->LineOpen()) recordEvent(RunEvent::Close, "program ended");
    // A line that is already gone, or fails as it closes, is no error here.
    try {
        if (Port->isOpen()) Port->write(detector::kResetCommand + detector::kCarriageReturn);
        Port->close();
    } catch (const SerialPortError&) {
    }
    if (saveFailure) std::rethrow_exception(saveFailure);
}

}  // namespace kyrno
