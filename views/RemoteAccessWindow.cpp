#include "RemoteAccessWindow.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

#include "QrCode.h"

namespace kyrno {

namespace {

constexpr int kModulePixels = 4;
// The place the code takes, kept while off too: an address with a 43-character token makes a
// code of 41 modules, 49 with its quiet zone.
constexpr int kCodePixels = 49 * kModulePixels;

}  // namespace

RemoteAccessWindow::RemoteAccessWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    setWindowTitle(QStringLiteral("Remote Access"));
    auto* layout = new QGridLayout(this);
    enabledBox = new QCheckBox(QStringLiteral("&Serve the page and the metrics"), this);
    addressBox = new QComboBox(this);
    // Texts broken by hand: a word-wrapped label in a window that sizes itself to its contents
    // is given too little height, and cut.
    stateLabel = new QLabel(this);
    urlEdit = new QLineEdit(this);
    urlEdit->setReadOnly(true);
    copyButton = new QPushButton(QStringLiteral("&Copy"), this);
    qrCode = new QLabel(this);
    qrCode->setAlignment(Qt::AlignCenter);
    qrCode->setMinimumSize(kCodePixels, kCodePixels);
    newTokenButton = new QPushButton(QStringLiteral("&New Token"), this);
    auto* note = new QLabel(QStringLiteral("Whoever has the address can read the readings, never "
                                           "change them.\nOver plain HTTP anyone on the network "
                                           "can read them too.\nA new token shuts out every phone "
                                           "and Prometheus\nthat has the old one."),
                            this);

    layout->addWidget(enabledBox, 0, 0, 1, 3);
    layout->addWidget(new QLabel(QStringLiteral("Listen on:"), this), 1, 0);
    layout->addWidget(addressBox, 1, 1, 1, 2);
    layout->addWidget(stateLabel, 2, 0, 1, 3);
    layout->addWidget(urlEdit, 3, 0, 1, 2);
    layout->addWidget(copyButton, 3, 2);
    layout->addWidget(qrCode, 4, 0, 1, 3);
    layout->addWidget(note, 5, 0, 1, 2);
    layout->addWidget(newTokenButton, 5, 2, Qt::AlignTop);
    layout->setColumnStretch(1, 1);
    // A longer text (a problem, the whole address) grows the window rather than being cut.
    layout->setSizeConstraint(QLayout::SetMinimumSize);

    connect(enabledBox, &QCheckBox::toggled, this, &RemoteAccessWindow::enableRequested);
    connect(addressBox, &QComboBox::activated, this,
            [this](int index) { emit addressRequested(addressBox->itemData(index).toString()); });
    connect(newTokenButton, &QPushButton::clicked, this, &RemoteAccessWindow::newTokenRequested);
    connect(copyButton, &QPushButton::clicked, this,
            [this] { QGuiApplication::clipboard()->setText(urlEdit->text()); });
}

void RemoteAccessWindow::setAddressChoices(const std::vector<AddressChoice>& choices) {
    const QSignalBlocker quiet(addressBox);
    addressBox->clear();
    for (const AddressChoice& choice : choices) {
        addressBox->addItem(choice.address + QStringLiteral("  (") + choice.meaning + ')',
                            choice.address);
    }
    selectAddress(view_.address);
}

void RemoteAccessWindow::showState(const RemoteAccessView& view) {
    view_ = view;
    {
        const QSignalBlocker quiet(enabledBox);
        enabledBox->setChecked(view.enabled);
    }
    selectAddress(view.address);
    const QString where = view.address + ':' + QString::number(view.port);
    if (!view.enabled) {
        stateLabel->setText(QStringLiteral("Remote access is off: nothing listens."));
    } else if (view.serving) {
        stateLabel->setText(
            QStringLiteral("Remote access is on, on %1 (%2).\nOpen this address, or scan the "
                           "code with a phone:")
                .arg(where, view.tls ? QStringLiteral("HTTPS") : QStringLiteral("plain HTTP")));
    } else {
        stateLabel->setText(QStringLiteral("Remote access is on but does not serve on %1:\n%2")
                                .arg(where, view.problem));
    }
    const bool serving = view.enabled && view.serving;
    urlEdit->setText(serving ? view.url : QString());
    urlEdit->setCursorPosition(0);
    // The whole address in view, to be read off or typed elsewhere.
    urlEdit->setMinimumWidth(urlEdit->fontMetrics().horizontalAdvance(view.url) +
                             4 * urlEdit->fontMetrics().averageCharWidth());
    copyButton->setEnabled(serving);
    newTokenButton->setEnabled(view.enabled);
    if (serving) {
        qrCode->setPixmap(
            QPixmap::fromImage(drawQrCode(encodeQrCode(view.url.toUtf8()), kModulePixels)));
    } else {
        qrCode->clear();
    }
    // Grown to what it now holds at once, not at the next pass of the event loop.
    layout()->activate();
}

void RemoteAccessWindow::selectAddress(const QString& address) {
    const QSignalBlocker quiet(addressBox);
    int index = addressBox->findData(address);
    if (index < 0 && !address.isEmpty()) {
        // The configured address is no interface's any more: kept, and said so.
        addressBox->insertItem(0, address + QStringLiteral("  (not on this machine now)"), address);
        index = 0;
    }
    addressBox->setCurrentIndex(index);
}

}  // namespace kyrno
