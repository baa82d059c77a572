#pragma once

#include <QString>
#include <QWidget>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kyrno {

// The remote access as its owner has it, for the window to show.
struct RemoteAccessView {
    bool enabled = false;  // turned on in the settings
    bool serving = false;  // listening now
    bool tls = false;      // a certificate and key: HTTPS
    QString address;       // the address it listens on (0.0.0.0: every interface)
    int port = 0;
    QString url;      // the page's address to open, the token in its fragment; empty while off
    QString problem;  // while on and not serving: why (the port taken, a certificate unread)
};

// An address the remote access may listen on, with what it means to the operator.
struct AddressChoice {
    QString address;
    QString meaning;  // "this computer only", "every interface", "eth0"
};

// "View" > "Remote Access...": whether the page and the metrics are served, the address to open
// with a QR code of it for a phone, and the operator's choices: on or off, the address to listen
// on, a new token. The window only asks; its owner changes the settings and shows the outcome.
class RemoteAccessWindow : public QWidget {
    Q_OBJECT
public:
    explicit RemoteAccessWindow(QWidget* parent = nullptr);

    // The addresses to choose from. A configured address the machine no longer has is added to
    // them, first, and said to be absent.
    void setAddressChoices(const std::vector<AddressChoice>& choices);
    void showState(const RemoteAccessView& view);

    QCheckBox* enabledBox = nullptr;
    QComboBox* addressBox = nullptr;
    QLabel* stateLabel = nullptr;
    QLineEdit* urlEdit = nullptr;
    QPushButton* copyButton = nullptr;
    QLabel* qrCode = nullptr;
    QPushButton* newTokenButton = nullptr;

signals:
    void enableRequested(bool on);
    void addressRequested(const QString& address);
    void newTokenRequested();

private:
    void selectAddress(const QString& address);

    RemoteAccessView view_;
};

}  // namespace kyrno
