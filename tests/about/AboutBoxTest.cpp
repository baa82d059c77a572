// The About box, real and rendered offscreen, on our own executable and on Windows executables.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>

#include "AboutControls.h"
#include "ExecutableFiles.h"
#include "KyrnoVersion.h"
#include "MivraAbout.h"
#include "RecordingDialogs.h"
#include "SimRuntime.h"
#include "StyleSheet.h"

namespace kyrno::test {
namespace {

// Compared whole with the recorded message, so any change to the wording in the program has to be
// made here too.
const std::string kBrowserFailure =
    "Unable to start web browser. Make sure you have it properly setup on your system.";

class AboutBoxTest : public ::testing::Test {
protected:
    AboutBoxTest() {
        dispatcher.setErrorReport(
            [this](const std::string& message) { dialogs.showDefaultError(message); });
    }

    // The box on this test executable, which carries the program's version resource.
    AboutPlatform platform(const QString& executable = QCoreApplication::applicationFilePath()) {
        // The date is read at each call, so a test can change today while its box is open.
        return {dispatcher, dialogs, executable, [this] { return today; },
                [this](const QUrl& address) {
                    opened.push_back(address.toString());
                    return browserStarts;
                }};
    }

    static void showActive(TfrmAbout& box) {
        box.show();
        box.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&box));
    }

    SimRuntime runtime;
    RecordingDialogs dialogs{runtime};
    Dispatcher dispatcher;
    QDate today{2031, 3, 4};
    bool browserStarts = true;
    std::vector<QString> opened;
};

const QString kProgramLine = "Kyrno version " + QString::fromUtf16(build::kVersionText);

// On the program's own executable, dated today.
TEST_F(AboutBoxTest, ShowsTheProgramsNameVersionAndThisYear) {
    today = QDate::currentDate();
    TfrmAbout box(platform(KYRNO_EXECUTABLE));
    showActive(box);

    EXPECT_EQ(box.windowTitle(), "About Kyrno");
    EXPECT_EQ(box.ProgramName->text(), kProgramLine);
    // The year is checked with its surrounding spaces and the start year, so a year standing
    // elsewhere in the text does not count.
    EXPECT_TRUE(box.CopyrightLabel->text().contains(
        QString(" %1 - %2 ").arg(TfrmAbout::kCopyrightStartYear).arg(QDate::currentDate().year())))
        << box.CopyrightLabel->text().toStdString();
    EXPECT_TRUE(dialogs.boxes().empty());
}

// The line is rebuilt on each activation, so a box left open over New Year shows the new year.
TEST_F(AboutBoxTest, CopyrightYearIsTakenAtEveryActivation) {
    TfrmAbout box(platform());
    // A second window to take the activation away, so that the box can be activated again without
    // being closed.
    QWidget other;
    showActive(box);
    EXPECT_TRUE(box.CopyrightLabel->text().endsWith(" - 2031 Kyrno Instruments"));

    today = QDate(2032, 1, 1);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    // The date has moved on but the box has only lost its activation, so the old year must still
    // stand.
    EXPECT_TRUE(box.CopyrightLabel->text().endsWith(" - 2031 Kyrno Instruments"));
    box.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&box));
    EXPECT_TRUE(box.CopyrightLabel->text().endsWith(" - 2032 Kyrno Instruments"));
}

// The script has a fixed file version but no string block, so the name comes out empty while the
// version is still found. The title and the program line keep the space that would separate the
// name.
TEST_F(AboutBoxTest, WindowsExecutableWithoutProductName) {
    ExecutableFiles files;
    const QString executable = files.peFromScript(
        "nameless",
        "1 VERSIONINFO\nFILEVERSION 1,2,3,4\nBEGIN\n  BLOCK \"VarFileInfo\"\n  BEGIN\n"
        "    VALUE \"Translation\", 0x409, 1252\n  END\nEND\n",
        PeKind::Pe32);
    TfrmAbout box(platform(executable));
    showActive(box);

    EXPECT_EQ(box.windowTitle(), "About ");
    EXPECT_EQ(box.ProgramName->text(), " version 1.2.3.4");
}

// The error shows in the error box; the box then opens without a name or version.
TEST_F(AboutBoxTest, UnreadableVersionIsReportedAndTheBoxStillOpens) {
    TfrmAbout box(platform("/nonexistent/kyrno"));
    showActive(box);

    // An ASSERT, because the lines below index the first box and must not run when there is none.
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_EQ(dialogs.boxes()[0].kind, BoxKind::Error);
    EXPECT_EQ(dialogs.boxes()[0].text, "No Version Info Available.");
    EXPECT_EQ(box.windowTitle(), "About ");
    EXPECT_EQ(box.ProgramName->text(), "");
    EXPECT_TRUE(box.isVisible());
}

TEST_F(AboutBoxTest, LinkOpensTheWebSiteAndSaysWhenNoBrowserStarts) {
    TfrmAbout box(platform());
    showActive(box);

    QTest::mouseClick(box.lblInfo, Qt::LeftButton);
    ASSERT_EQ(opened.size(), 1u);
    // The address opened is the label's own text, so what the user reads and what is opened cannot
    // differ.
    EXPECT_EQ(opened[0], box.lblInfo->text());
    EXPECT_TRUE(opened[0].startsWith("https://"));
    EXPECT_TRUE(dialogs.boxes().empty());

    browserStarts = false;
    QTest::mouseClick(box.lblInfo, Qt::LeftButton);
    EXPECT_EQ(opened.size(), 2u);
    ASSERT_EQ(dialogs.texts(), std::vector<std::string>{kBrowserFailure});
    EXPECT_TRUE(box.isVisible());
}

TEST_F(AboutBoxTest, EscapeClosesTheBoxLikeOk) {
    for (const bool escape : {true, false}) {
        SCOPED_TRACE(escape ? "Escape" : "OK");
        TfrmAbout box(platform());
        showActive(box);
        if (escape) {
            QTest::keyClick(&box, Qt::Key_Escape);
        } else {
            QTest::mouseClick(box.OKButton, Qt::LeftButton);
        }
        EXPECT_FALSE(box.isVisible());
        // QDialog by itself rejects on Escape, so this result shows that the box handles the key
        // as it does the OK button.
        EXPECT_EQ(box.result(), QDialog::Accepted);
    }
}

// Each showing is a fresh modal box, run through the program's dialogs and freed when it closes.
TEST_F(AboutBoxTest, ShowAboutBoxRunsAFreshModalBoxAndFreesIt) {
    // Shown twice, so that a box kept and reused, or one left behind, would be noticed.
    for (int showing = 0; showing < 2; ++showing) ShowAboutBox(platform(), nullptr);
    ASSERT_EQ(dialogs.modals().size(), 2u);
    EXPECT_EQ(dialogs.modals()[1].title, "About Kyrno");
    const QWidgetList windows = QApplication::topLevelWidgets();
    // The list of top-level widgets includes hidden ones, so a box that was closed but not freed
    // would still be found.
    EXPECT_TRUE(std::none_of(windows.begin(), windows.end(),
                             [](QWidget* window) { return qobject_cast<TfrmAbout*>(window); }));
}

// Fixed-size controls are wide and tall enough for their texts in the fonts they are given.
TEST_F(AboutBoxTest, TextsFitTheirControls) {
    today = QDate(2099, 12, 31);
    TfrmAbout box(platform());
    showActive(box);

    for (QLabel* label : {box.Label1, box.Label5, box.CopyrightLabel, box.RightsReservedLabel,
                          static_cast<QLabel*>(box.lblInfo)}) {
        SCOPED_TRACE(label->text().toStdString());
        // The size hint of a wrapped label does not follow its actual width, so the height is
        // asked for at that width; the width check then holds by itself and only the height can
        // fail. An unwrapped label must fit its hint both ways.
        const QSize needed = label->wordWrap()
                                 ? QSize(label->width(), label->heightForWidth(label->width()))
                                 : label->sizeHint();
        EXPECT_LE(needed.width(), label->width());
        EXPECT_LE(needed.height(), label->height());
    }
    // Only direct children, because a widget's geometry is given in its parent's coordinates and
    // could not be compared with the box's rectangle for deeper ones.
    for (const QWidget* control : box.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        EXPECT_TRUE(box.rect().contains(control->geometry())) << control->metaObject()->className();
    }
}

TEST_F(AboutBoxTest, ScreenshotInTheProgramsStyle) {
    // No value means the style was applied. It is set on the whole application, not just on this
    // box.
    ASSERT_EQ(applyStyleSheet(*qApp, "Cyan Dusk", KYRNO_STYLE_SHEET), std::nullopt);
    TfrmAbout box(platform());
    showActive(box);
    const QImage image = box.grab().toImage();
    // Cleared as soon as the picture is taken and before the checks, since a failed ASSERT there
    // would return and leave the style on for the tests that follow.
    qApp->setStyleSheet(QString());

    // A grabbed image is measured in device pixels: at a ratio of 2 it is twice as wide and high
    // as the client area.
    EXPECT_EQ(image.size(),
              QSize(TfrmAbout::kClientWidth, TfrmAbout::kClientHeight) * image.devicePixelRatio());
    QDir().mkpath(KYRNO_SCREENSHOT_DIR);
    const QString path = QString(KYRNO_SCREENSHOT_DIR) + "/about-box.png";
    ASSERT_TRUE(image.save(path)) << path.toStdString();
    // The pictures are drawn where the box places them, not left blank.
    const QPoint inPanel = box.Image1->mapTo(&box, QPoint(40, 20));
    const QPoint inLogo = box.Image3->mapTo(&box, QPoint(40, 20));
    EXPECT_NE(image.pixelColor(inPanel), box.palette().color(QPalette::Window));
    EXPECT_NE(image.pixelColor(inLogo), box.palette().color(QPalette::Window));
}

}  // namespace
}  // namespace kyrno::test
