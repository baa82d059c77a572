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
#include <QUrl>

#include "QrCode.h"

namespace kyrno {

namespace {

constexpr int kModulePixels = 4;
const QString kEveryInterface = QStringLiteral("0.0.0.0");

QString urlHost(const RemoteAccessView& view, const std::vector<AddressChoice>& choices) {
    if (view.address != kEveryInterface) return view.address;
    for (const AddressChoice& choice : choices) {
        if (choice.address != kEveryInterface && choice.address != QLatin1String("127.0.0.1")) {
            return choice.address;
        }
    }
    return QStringLiteral("127.0.0.1");
}

}  // namespace

QString remotePageUrl(const RemoteAccessView& view, const std::vector<AddressChoice>& choices) {
    QUrl url;
    url.setScheme(view.secure ? QStringLiteral("https") : QStringLiteral("http"));
    url.setHost(urlHost(view, choices));
    url.setPort(view.port);
    url.setPath(QStringLiteral("/"));
    url.setFragment(QStringLiteral("token=") + view.token);
    return url.toString(QUrl::FullyEncoded);
}

RemoteAccessWindow::RemoteAccessWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    setWindowTitle(QStringLiteral("Remote Access"));
    auto* layout = new QGridLayout(this);
    enabledBox = new QCheckBox(QStringLiteral("&Serve the page and the metrics"), this);
    addressBox = new QComboBox(this);
    stateLabel = new QLabel(this);
    stateLabel->setWordWrap(true);
    urlEdit = new QLineEdit(this);
    urlEdit->setReadOnly(true);
    copyButton = new QPushButton(QStringLiteral("&Copy"), this);
    qrCode = new QLabel(this);
    qrCode->setAlignment(Qt::AlignCenter);
    newTokenButton = new QPushButton(QStringLiteral("&New Token"), this);
    auto* note = new QLabel(
        QStringLiteral("Whoever has the address can read the instrument's readings, never change "
                       "them. Over plain HTTP anyone on the network can read them too. A new "
                       "token shuts out every phone and Prometheus that has the old one."),
        this);
    note->setWordWrap(true);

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

    connect(enabledBox, &QCheckBox::toggled, this, &RemoteAccessWindow::enableRequested);
    connect(addressBox, &QComboBox::activated, this,
            [this](int index) { emit addressRequested(addressBox->itemData(index).toString()); });
    connect(newTokenButton, &QPushButton::clicked, this, &RemoteAccessWindow::newTokenRequested);
    connect(copyButton, &QPushButton::clicked, this,
            [this] { QGuiApplication::clipboard()->setText(urlEdit->text()); });
}

void RemoteAccessWindow::setAddressChoices(std::vector<AddressChoice> choices) {
    choices_ = std::move(choices);
    const QSignalBlocker quiet(addressBox);
    addressBox->clear();
    for (const AddressChoice& choice : choices_) {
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
    const QString url = remotePageUrl(view, choices_);
    const QString where = view.address + ':' + QString::number(view.port);
    if (!view.enabled) {
        stateLabel->setText(QStringLiteral("Remote access is off: nothing listens."));
    } else if (view.serving) {
        stateLabel->setText(
            QStringLiteral("Remote access is on, on %1 (%2). Open this address, "
                           "or scan the code with a phone:")
                .arg(where, view.secure ? QStringLiteral("HTTPS") : QStringLiteral("plain HTTP")));
    } else {
        stateLabel->setText(QStringLiteral("Remote access is on but does not serve on %1: %2")
                                .arg(where, view.problem));
    }
    const bool serving = view.enabled && view.serving;
    urlEdit->setText(serving ? url : QString());
    copyButton->setEnabled(serving);
    newTokenButton->setEnabled(view.enabled);
    if (serving) {
        qrCode->setPixmap(
            QPixmap::fromImage(drawQrCode(encodeQrCode(url.toUtf8()), kModulePixels)));
    } else {
        qrCode->clear();
    }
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
