// The miniature of the controller's front panel: LED display, progress gauge, SELECT, UP and
// DOWN keys, and the timer that alternates the menu's display and repeats a held key.

#include <QIcon>

#include "Cal3300.h"
#include "Gauge.h"
#include "IntervalTimer.h"
#include "LedDisplay.h"
#include "SpeedButton.h"

namespace kyrno {

namespace {

const QColor kLitSegments(0, 255, 0);
const QColor kUnlitSegments(50, 52, 14);
constexpr int kColumns = 4;
// The flat keys are as small as their glyphs: a style's button padding would squeeze them.
const QString kKeyStyle = QStringLiteral("QToolButton { padding: 0px; }");

// A held key repeats first after this, then ever sooner down to the fast repeat.
constexpr milliseconds kFirstRepeatInterval{500};
constexpr milliseconds kRepeatSpeedUp{10};
constexpr milliseconds kFastRepeatInterval{20};
// A hold ends by itself after this many repeats (about 72 s, long enough to run any setting
// from one end to the other), so a release the panel never hears, taken by a box that opened
// meanwhile, cannot keep the menu open and the poll paused for ever.
constexpr int kMostRepeatsPerHold = 3000;
// Ticks without a key action before the menu closes: on the next one it does.
constexpr int kTicksBeforeTimeOut = 10;

SpeedButton* makeKey(const char* name, int left, const QString& glyph, QWidget* parent) {
    auto* key = new SpeedButton(parent);
    key->setObjectName(name);
    key->setGeometry(left, 36, 20, 20);
    key->setIcon(QIcon(glyph));
    key->setStyleSheet(kKeyStyle);
    return key;
}

}  // namespace

void TCal3300::buildPanel() {
    FDisplay = new LedDisplay(kColumns, kLitSegments, kUnlitSegments, this);
    FDisplay->setObjectName("FDisplay");
    FDisplay->setGeometry(2, 2, 68, 30);

    FGauge = new Gauge(kLitSegments, Qt::black, this);
    FGauge->setObjectName("FGauge");
    FGauge->setGeometry(2, 30, 68, 5);

    btnSelect = makeKey("btnSelect", 2, ":/images/key-select.xpm", this);
    btnSelect->Tag = kNoItemSelected;
    btnUp = makeKey("btnUp", 26, ":/images/key-up.xpm", this);
    btnDown = makeKey("btnDown", 50, ":/images/key-down.xpm", this);
    connectKeys();
}

// A key's press, release and click each come in through the dispatcher, as every input does.
// A release comes before its click, so a click after a hold steps at the single-press pace.
void TCal3300::connectKeys() {
    const auto dispatched = [this](void (TCal3300::*handler)()) {
        return
            [this, handler] { runtime_.dispatcher().run([this, handler] { (this->*handler)(); }); };
    };
    connect(btnSelect, &SpeedButton::clicked, this, dispatched(&TCal3300::SelectClick));
    connect(btnUp, &SpeedButton::pressed, this, dispatched(&TCal3300::UpMouseDown));
    connect(btnUp, &SpeedButton::released, this, dispatched(&TCal3300::UpMouseUp));
    connect(btnUp, &SpeedButton::clicked, this, dispatched(&TCal3300::UpClick));
    connect(btnDown, &SpeedButton::pressed, this, dispatched(&TCal3300::DownMouseDown));
    connect(btnDown, &SpeedButton::released, this, dispatched(&TCal3300::DownMouseUp));
    connect(btnDown, &SpeedButton::clicked, this, dispatched(&TCal3300::DownClick));
    AlternateTimer->onTimer([this] { AlternateTimerTimer(); });
}

void TCal3300::showText(const std::string& text) {
    FDisplay->setText(text);
}

void TCal3300::setGauge(int percent) {
    FGauge->setProgress(percent);
}

// A menu left open would time out inside the command's waits: its ramp write would interleave
// its keypad handshakes with the command's, and its resumed poll would answer for them.
void TCal3300::enableSelect(bool enabled) {
    if (!enabled) endMenu();
    btnSelect->setEnabled(enabled);
}

void TCal3300::endMenu() {
    const bool open = AlternateTimer->enabled() || btnSelect->Tag != kNoItemSelected;
    AlternateTimer->setEnabled(false);
    releaseKey();
    btnSelect->Tag = kNoItemSelected;
    if (open) setCaption("");
}

bool TCal3300::keysAct() const {
    return !FCaption.empty() && btnSelect->isEnabled();
}

bool TCal3300::fastRepeat() const {
    return AlternateTimer->interval() <= kFastRepeatInterval;
}

void TCal3300::UpClick() {
    StepUp();
}

void TCal3300::DownClick() {
    StepDown();
}

void TCal3300::UpMouseDown() {
    holdKey(TButtonPressed::bpUp);
}

// A release always ends the hold, even when the caption went meanwhile: a hold left running
// would keep the timer repeating at its fast pace and never let the menu time out.
void TCal3300::UpMouseUp() {
    releaseKey();
}

void TCal3300::DownMouseDown() {
    holdKey(TButtonPressed::bpDown);
}

void TCal3300::DownMouseUp() {
    releaseKey();
}

void TCal3300::holdKey(TButtonPressed key) {
    if (!keysAct()) return;
    ButtonPressed = key;
    heldRepeats = 0;
    AlternateTimer->setEnabled(false);
    AlternateTimer->setInterval(kFirstRepeatInterval);
    AlternateTimer->setEnabled(true);
}

void TCal3300::releaseKey() {
    ButtonPressed = TButtonPressed::bpSelect;
    AlternateTimer->setInterval(kAlternateInterval);
}

void TCal3300::AlternateTimerTimer() {
    if (ButtonPressed == TButtonPressed::bpSelect) {
        alternateDisplay();
    } else {
        repeatHeldKey();
    }
}

// One step per tick, each tick 10 ms sooner than the last until the fast repeat.
void TCal3300::repeatHeldKey() {
    if (++heldRepeats > kMostRepeatsPerHold) {
        releaseKey();
        return;
    }
    if (ButtonPressed == TButtonPressed::bpUp) {
        StepUp();
    } else {
        StepDown();
    }
    const Duration interval = AlternateTimer->interval();
    if (interval > kFastRepeatInterval) AlternateTimer->setInterval(interval - kRepeatSpeedUp);
}

// The selected item's mnemonic and its value take turns on the display; the menu closes on the
// 11th tick after the last key action.
void TCal3300::alternateDisplay() {
    if (AlternateTimer->Tag <= 0) {
        showText(FCaption);
    } else if (btnSelect->Tag != kNoItemSelected) {
        showText(menuValueText());
    }
    AlternateTimer->Tag = AlternateTimer->Tag <= 0 ? 1 : 0;
    if (AlternateCounter >= kTicksBeforeTimeOut) {
        MenuTimeOut();
    } else {
        ++AlternateCounter;
    }
}

}  // namespace kyrno
