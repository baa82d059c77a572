// The remote access window as the operator sees it: the QR code drawn on the window reads back
// as the address it shows with a real decoder, and the operator's choices reach its owner as
// requests.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

#include "QrCode.h"
#include "QrCodesIn.h"
#include "RemoteAccessWindow.h"

namespace kyrno::testing {
namespace {

// 32 bytes, base64url: both of the characters base64url has of its own among them.
const QString kToken = QStringLiteral("q3-Vx_0aZ9pL2mNcT8rYbW4eHs6uJ1kDfGi5oAyQ7vE");

const std::vector<AddressChoice> kChoices = {{"127.0.0.1", "this computer only"},
                                             {"0.0.0.0", "every interface"},
                                             {"192.168.20.7", "eth0"},
                                             {"10.1.0.3", "wlan0"}};

RemoteAccessView serving(const QString& address, const QString& host, const QString& token) {
    return {true, true, false, address, 8417, "http://" + host + ":8417/#token=" + token, {}};
}

TEST(RemoteAccess, TheCodeOnTheWindowReadsBackAsTheAddressShown) {
    RemoteAccessWindow window;
    window.setAddressChoices(kChoices);
    const RemoteAccessView view = serving("0.0.0.0", "192.168.20.7", kToken);
    window.showState(view);
    window.show();
    EXPECT_EQ(window.urlEdit->text(), view.url);
    // Read off the whole window, as a phone's camera sees it.
    EXPECT_EQ(qrCodesIn(window.grab().toImage()), QStringList{view.url});

    // A new token: the address and the code follow it.
    const RemoteAccessView renewed =
        serving("0.0.0.0", "192.168.20.7", "Zm9yLWEtbmV3LXRva2VuLW9mLTMyLWJ5dGVzLWxvbmc");
    window.showState(renewed);
    EXPECT_EQ(window.urlEdit->text(), renewed.url);
    EXPECT_EQ(qrCodesIn(window.grab().toImage()), QStringList{renewed.url});
}

TEST(RemoteAccess, TheLongestAddressReadsBackAndTooLongATextMakesNoCode) {
    // The longest address the window makes: an https address with a 15-character host, a
    // 5-digit port and a 43-character token.
    const QByteArray longest = "https://255.255.255.255:65535/#token=" + kToken.toUtf8();
    const QrCode code = encodeQrCode(longest);
    ASSERT_FALSE(code.empty());
    const QImage picture = drawQrCode(code, 3);
    EXPECT_EQ(picture.width(), (code.size + 8) * 3) << "a quiet zone of four modules each side";
    EXPECT_EQ(qrCodesIn(picture), QStringList{QString::fromUtf8(longest)});
    EXPECT_TRUE(encodeQrCode(QByteArray(3000, 'x')).empty()) << "more than a symbol holds";
}

TEST(RemoteAccess, OffTheWindowShowsNoAddressAndAsksItsOwnerForEachChoice) {
    RemoteAccessWindow window;
    window.setAddressChoices(kChoices);
    RemoteAccessView off = serving("127.0.0.1", "127.0.0.1", kToken);
    off.enabled = off.serving = false;
    off.url.clear();
    window.showState(off);
    EXPECT_FALSE(window.enabledBox->isChecked());
    EXPECT_TRUE(window.urlEdit->text().isEmpty());
    EXPECT_TRUE(window.qrCode->pixmap().isNull());
    EXPECT_FALSE(window.newTokenButton->isEnabled());

    QSignalSpy enable(&window, &RemoteAccessWindow::enableRequested);
    QSignalSpy address(&window, &RemoteAccessWindow::addressRequested);
    window.enabledBox->click();
    ASSERT_EQ(enable.size(), 1);
    EXPECT_TRUE(enable.at(0).at(0).toBool());
    window.addressBox->setCurrentIndex(3);
    emit window.addressBox->activated(3);
    ASSERT_EQ(address.size(), 1);
    EXPECT_EQ(address.at(0).at(0).toString(), "10.1.0.3");

    // Showing the owner's answer asks nothing again.
    window.showState(serving("10.1.0.3", "10.1.0.3", kToken));
    EXPECT_EQ(enable.size(), 1);
    EXPECT_EQ(address.size(), 1);
}

TEST(RemoteAccess, AnAddressTheMachineNoLongerHasIsKeptAndSaidToBeAbsent) {
    RemoteAccessWindow window;
    window.setAddressChoices(kChoices);
    RemoteAccessView gone = serving("192.168.99.4", "192.168.99.4", kToken);
    gone.serving = false;
    gone.problem = QStringLiteral("The address is not available");
    window.showState(gone);
    EXPECT_EQ(window.addressBox->currentData().toString(), "192.168.99.4");
    EXPECT_TRUE(window.addressBox->currentText().contains("not on this machine now"));
    EXPECT_EQ(window.addressBox->count(), int(kChoices.size()) + 1);
    EXPECT_TRUE(window.stateLabel->text().contains("The address is not available"));
    EXPECT_TRUE(window.urlEdit->text().isEmpty()) << "an address that serves nothing is not shown";
}

}  // namespace
}  // namespace kyrno::testing
