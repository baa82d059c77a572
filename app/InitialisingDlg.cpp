/*
 * Shows a frameless notice and runs the given set-up function once, from the event loop. The first
 * show event posts the call through the runtime, so the dialog is up before the set-up starts.
 * finish() then takes it down.
 */
#include "InitialisingDlg.h"

#include <QFrame>
#include <QLabel>
#include <QPointer>

#include "Runtime.h"

namespace kyrno {

namespace {

// The window-frame colour of an inactive caption in the classic desktop scheme.
const QColor kInactiveCaption(191, 205, 219);

}  // namespace

TfrmInitialising::TfrmInitialising(Runtime& runtime, std::function<void()> initialise,
                                   QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint),
      runtime_(runtime),
      initialise_(std::move(initialise)) {
    // The style sheet below selects the dialog by this name; without it the background and border
    // are lost.
    setObjectName("frmInitialising");
    setWindowTitle("Setting up Instrument ...");
    setFixedSize(kClientWidth + 2 * kBorderWidth, kClientHeight + 2 * kBorderWidth);
    setStyleSheet(QStringLiteral("QDialog#frmInitialising { background-color: %1; border: %2px "
                                 "solid palette(dark); }")
                      .arg(kInactiveCaption.name())
                      .arg(kBorderWidth));

    auto* bevel = new QFrame(this);
    bevel->setGeometry(kBorderWidth, kBorderWidth, kClientWidth, kClientHeight);
    bevel->setFrameStyle(QFrame::Panel | QFrame::Raised);

    auto* label = new QLabel("Setting up Instrument ...", this);
    label->setObjectName("Label1");
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    label->setAlignment(Qt::AlignCenter);
    label->setGeometry(kBorderWidth, kBorderWidth, kClientWidth, kClientHeight);

    // The position is worked out from the fixed size set above: 232 pixels wide, so an owner
    // centred at x = 500 puts the left edge at 384.
    if (owner) {
        const QPoint centre = owner->geometry().center();
        move(centre.x() - width() / 2, centre.y() - height() / 2);
    }
}

// Goes through done() because reject() is overridden to do nothing.
void TfrmInitialising::finish() {
    hide();
    done(QDialog::Accepted);
}

void TfrmInitialising::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Show events can repeat; the flag is set before posting so that a second one cannot queue
    // another set-up.
    if (activated_) return;
    activated_ = true;
    // As an activation arrives: a queued event handled inside the dialog's modal loop.
    runtime_.post([dialog = QPointer<TfrmInitialising>(this)] {
        // The dialog may be gone before the queued call runs; the pointer is then null and nothing
        // starts.
        if (dialog) dialog->FormActivate();
    });
}

void TfrmInitialising::FormActivate() {
    initialise_();
}

}  // namespace kyrno
