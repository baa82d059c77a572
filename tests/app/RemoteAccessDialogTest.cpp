// "View" > "Remote Access..." on the real window: the operator's switches change config.ini's
// section "Remote" at once, and the dialog shows the address with the token the file holds, in
// the fragment, and a QR code a real decoder reads back as that address.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QUrl>

#include "IniFile.h"
#include "LoopbackHttp.h"
#include "PanelHarness.h"
#include "QrCodesIn.h"
#include "RemoteAccessWindow.h"

namespace kyrno::testing {
namespace {

class RemoteAccessDialog : public ::testing::Test {
protected:
    void SetUp() override {
        // Chosen before the config is written, so the tests can compare the address with a known
        // number, or occupy the port themselves.
        port = freeLoopbackPort();
        // Replaces the harness's own config and must come before start(). It has no Enabled key,
        // so each test begins with remote access off.
        panel.writeConfig("[Kyrno]\r\nComPort=1\r\n[Remote]\r\nPort=" + std::to_string(port) +
                          "\r\n");
        panel.start();
        panel.form->RemoteAccess1->trigger();
        window = panel.form->remoteAccessWindow();
        ASSERT_NE(window, nullptr);
    }
    // Makes a new IniFile on each call, so a value is read again after every click. A missing key
    // gives "(none)" and cannot pass for an empty value.
    std::string stored(const char* key) const {
        return IniFile(panel.configPath).read("Remote", key).value_or("(none)");
    }
    // The address as a browser takes it.
    QUrl shown() const { return QUrl(window->urlEdit->text()); }

    PanelHarness panel;
    int port = 0;
    RemoteAccessWindow* window = nullptr;
};

TEST_F(RemoteAccessDialog, TurnedOnItWritesTheTokenItShowsInTheAddressAndTheCode) {
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->enabledBox->isChecked()) << "off by default";
    EXPECT_TRUE(window->urlEdit->text().isEmpty());

    window->enabledBox->click();
    EXPECT_EQ(stored("Enabled"), "1");
    const std::string token = stored("Token");
    // 32 bytes are 256 bits, and base64url carries 6 bits a character: 256 / 6 = 42.7, so 43
    // characters.
    EXPECT_EQ(token.size(), 43u) << "32 random bytes, base64url without padding";
    EXPECT_EQ(shown().scheme(), "http");
    EXPECT_EQ(shown().host(), "127.0.0.1");
    EXPECT_EQ(shown().port(), port);
    EXPECT_EQ(shown().path(), "/");
    EXPECT_FALSE(shown().hasQuery()) << "the token goes in no part a browser sends";
    EXPECT_EQ(shown().fragment().toStdString(), "token=" + token);
    // Decoded from the rendered window, not from the text behind it; the list must hold exactly
    // one code.
    EXPECT_EQ(qrCodesIn(window->grab().toImage()), QStringList{window->urlEdit->text()});
    EXPECT_EQ(QFile::permissions(QString::fromStdString(panel.configPath)),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser)
        << "the file holding the token is its owner's only";

    // Pressed while access is on: the file, the address and the code must all move to the new
    // token together.
    window->newTokenButton->click();
    const std::string renewed = stored("Token");
    EXPECT_NE(renewed, token);
    EXPECT_EQ(shown().fragment().toStdString(), "token=" + renewed);
    EXPECT_EQ(qrCodesIn(window->grab().toImage()), QStringList{window->urlEdit->text()});

    window->enabledBox->click();
    EXPECT_EQ(stored("Enabled"), "0");
    EXPECT_EQ(stored("Token"), renewed) << "kept for the next time it is turned on";
    EXPECT_TRUE(window->urlEdit->text().isEmpty());
    EXPECT_TRUE(panel.dialogs.boxes().empty());
}

TEST_F(RemoteAccessDialog, TheAddressChosenIsWrittenAndListenedOn) {
    window->enabledBox->click();
    // Found by its data, so the wording of the entries does not matter. findData() gives -1 for a
    // missing entry, which the assertions catch.
    const int every = window->addressBox->findData("0.0.0.0");
    ASSERT_GE(every, 0);
    ASSERT_GE(window->addressBox->findData("127.0.0.1"), 0);
    window->addressBox->setCurrentIndex(every);
    // Qt emits activated only when a user picks an entry, not from setCurrentIndex(), so the test
    // emits it itself.
    emit window->addressBox->activated(every);
    EXPECT_EQ(stored("Address"), "0.0.0.0");
    EXPECT_TRUE(window->stateLabel->text().startsWith(
        QStringLiteral("Remote access is on, on 0.0.0.0:%1").arg(port)))
        << window->stateLabel->text().toStdString();
    EXPECT_TRUE(window->urlEdit->text().startsWith("http://"));
    EXPECT_NE(shown().host(), "0.0.0.0") << "an address a browser can open";
    EXPECT_EQ(shown().fragment().toStdString(), "token=" + stored("Token"));
}

TEST_F(RemoteAccessDialog, APortTakenIsSaidInTheDialogWithNoAddressAndNoBox) {
    QTcpServer other;
    // Holds the port until the test ends, so the panel's own attempt to listen fails when the box
    // is clicked.
    ASSERT_TRUE(other.listen(QHostAddress::LocalHost, static_cast<quint16>(port)));
    window->enabledBox->click();
    EXPECT_EQ(stored("Enabled"), "1") << "the operator's choice is kept for the next start";
    EXPECT_TRUE(window->stateLabel->text().contains("does not serve"));
    EXPECT_TRUE(window->stateLabel->text().contains(QString::number(port)));
    EXPECT_TRUE(window->urlEdit->text().isEmpty()) << "an address that opens nothing";
    EXPECT_TRUE(window->qrCode->pixmap().isNull());
    EXPECT_TRUE(panel.dialogs.boxes().empty());
}

}  // namespace
}  // namespace kyrno::testing
