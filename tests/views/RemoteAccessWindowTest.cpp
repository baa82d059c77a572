// The remote access window as the operator sees it: the address it shows carries the token in
// its fragment, its QR code as drawn on the window reads back as that address with a real
// decoder, and the operator's choices reach its owner as requests.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include "QrCode.h"
#include "RemoteAccessWindow.h"

namespace kyrno::testing {
namespace {

// 32 bytes, base64url: both of the characters base64 and base64url do not share among them.
const QString kToken = QStringLiteral("q3-Vx_0aZ9pL2mNcT8rYbW4eHs6uJ1kDfGi5oAyQ7vE");

const std::vector<AddressChoice> kChoices = {{"127.0.0.1", "this computer only"},
                                             {"0.0.0.0", "every interface"},
                                             {"192.168.20.7", "eth0"},
                                             {"10.1.0.3", "wlan0"}};

RemoteAccessView serving(const QString& address) {
    return {true, true, address, 8417, kToken, false, {}};
}

// What zbarimg reads in a picture: one line per code found.
QStringList decoded(const QImage& picture) {
    const QString zbarimg = QStandardPaths::findExecutable("zbarimg");
    EXPECT_FALSE(zbarimg.isEmpty()) << "zbarimg (zbar-tools) is not installed";
    QTemporaryDir folder;
    const QString path = folder.filePath("picture.png");
    EXPECT_TRUE(picture.save(path));
    QProcess reader;
    reader.start(zbarimg, {"--quiet", "--raw", "-Sdisable", "-Sqrcode.enable", path});
    EXPECT_TRUE(reader.waitForFinished(10000));
    return QString::fromUtf8(reader.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

TEST(RemoteAccess, ThePagesAddressCarriesTheTokenInItsFragmentOnTheAddressToOpen) {
    struct Case {
        const char* name;
        RemoteAccessView view;
        std::vector<AddressChoice> choices;
        QString expected;
    };
    RemoteAccessView secure = serving("192.168.20.7");
    secure.secure = true;
    secure.port = 443;
    const Case cases[] = {
        {"loopback", serving("127.0.0.1"), kChoices, "http://127.0.0.1:8417/#token=" + kToken},
        {"one interface", serving("10.1.0.3"), kChoices, "http://10.1.0.3:8417/#token=" + kToken},
        // A phone cannot open 0.0.0.0: the first interface's address is named.
        {"every interface", serving("0.0.0.0"), kChoices,
         "http://192.168.20.7:8417/#token=" + kToken},
        {"every interface of a machine with none",
         serving("0.0.0.0"),
         {{"127.0.0.1", "this computer only"}, {"0.0.0.0", "every interface"}},
         "http://127.0.0.1:8417/#token=" + kToken},
        {"certificate", secure, kChoices, "https://192.168.20.7:443/#token=" + kToken},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const QString url = remotePageUrl(test.view, test.choices);
        EXPECT_EQ(url, test.expected);
        // Nothing of the token goes where a browser sends it.
        const QUrl parsed(url);
        EXPECT_EQ(parsed.path(), "/");
        EXPECT_FALSE(parsed.hasQuery());
        EXPECT_EQ(parsed.fragment(), "token=" + kToken);
    }
}

TEST(RemoteAccess, TheCodeOnTheWindowReadsBackAsTheAddressShown) {
    RemoteAccessWindow window;
    window.setAddressChoices(kChoices);
    window.showState(serving("0.0.0.0"));
    window.show();
    const QString url = "http://192.168.20.7:8417/#token=" + kToken;
    EXPECT_EQ(window.urlEdit->text(), url);
    // Read off the whole window, as a phone's camera sees it.
    EXPECT_EQ(decoded(window.grab().toImage()), QStringList{url});

    // A new token: the address and the code follow it.
    RemoteAccessView renewed = serving("0.0.0.0");
    renewed.token = QStringLiteral("Zm9yLWEtbmV3LXRva2VuLW9mLTMyLWJ5dGVzLWxvbmc");
    window.showState(renewed);
    const QString newUrl = "http://192.168.20.7:8417/#token=" + renewed.token;
    EXPECT_EQ(window.urlEdit->text(), newUrl);
    EXPECT_EQ(decoded(window.grab().toImage()), QStringList{newUrl});
}

TEST(RemoteAccess, TheLongestAddressReadsBackAndTooLongATextMakesNoCode) {
    // The longest address the window makes: an https address with a 15-character host, a
    // 5-digit port and a 43-character token.
    const QByteArray longest = "https://255.255.255.255:65535/#token=" + kToken.toUtf8();
    const QrCode code = encodeQrCode(longest);
    ASSERT_FALSE(code.empty());
    const QImage picture = drawQrCode(code, 3);
    EXPECT_EQ(picture.width(), (code.size + 8) * 3) << "a quiet zone of four modules each side";
    EXPECT_EQ(decoded(picture), QStringList{QString::fromUtf8(longest)});
    EXPECT_TRUE(encodeQrCode(QByteArray(3000, 'x')).empty()) << "more than a symbol holds";
}

TEST(RemoteAccess, OffTheWindowShowsNoAddressAndAsksItsOwnerForEachChoice) {
    RemoteAccessWindow window;
    window.setAddressChoices(kChoices);
    RemoteAccessView off = serving("127.0.0.1");
    off.enabled = off.serving = false;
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
    window.showState(serving("10.1.0.3"));
    EXPECT_EQ(enable.size(), 1);
    EXPECT_EQ(address.size(), 1);
}

TEST(RemoteAccess, AnAddressTheMachineNoLongerHasIsKeptAndSaidToBeAbsent) {
    RemoteAccessWindow window;
    window.setAddressChoices(kChoices);
    RemoteAccessView gone = serving("192.168.99.4");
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
