/*
 * Drives the main window on a simulated detector and checks what the operator sees and uses: the
 * place of the controls, the size rule, folding, menus, closing and the start-up selections. Tests
 * call start(), which lets five simulated seconds pass, and then act on the Qt widgets and actions
 * themselves. Results are read from the widgets, the recorded dialogs, the commands the detector
 * received and the saved settings. The client height tells the window's state: 405 plain, 509 with
 * the accessory, 72 folded.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <map>

#include "Cal3300.h"
#include "ColorPanel.h"
#include "Colors.h"
#include "PanelHarness.h"
#include "RadioGroup.h"
#include "SerialPortError.h"
#include "SimSerialPort.h"
#include "SpinEdit.h"
#include "StatusLight.h"
#include "StyleSheet.h"

namespace kyrno::testing {
namespace {

class MainWindow : public ::testing::Test {
protected:
    // Called by each test instead of from SetUp, so that a test can first write a settings file or
    // replace the port factory, both of which have to be in place before the start.
    TMivraForm& start() {
        panel.start();
        panel.run(seconds(5));
        return *panel.form;
    }
    PanelHarness panel;
};

TEST_F(MainWindow, ControlsStandWhereTheOperatorExpectsThem) {
    TMivraForm& form = start();
    // Each rectangle is x, y, width and height within the widget's own parent. Signal and Label1
    // seem to overlap by their numbers because they stand in different parents.
    const std::pair<QWidget*, QRect> places[] = {
        {form.ActiveLed, {12, 1, 13, 13}},       {form.ReplyLed, {31, 1, 13, 13}},
        {form.StreamLed, {51, 1, 12, 13}},       {form.Signal, {15, 21, 97, 21}},
        {form.rgGain, {12, 70, 126, 107}},       {form.rgMode, {12, 180, 126, 85}},
        {form.Label1, {59, 23, 53, 16}},         {form.Label2, {59, 43, 53, 16}},
        {form.speFilter, {10, 23, 69, 26}},      {form.btnSetFilter, {89, 22, 28, 27}},
        {form.ApdsLightSTime, {96, 22, 16, 16}}, {form.ApdsLightSample, {96, 45, 16, 16}},
        {form.pdsLighttHeat, {96, 67, 16, 16}},
    };
    for (const auto& [widget, place] : places)
        EXPECT_EQ(widget->geometry(), place) << widget->metaObject()->className();
    EXPECT_EQ(form.windowTitle(), "Kyrno");
    EXPECT_EQ(form.rgGain->title(), "Gain Setting");
    EXPECT_EQ(form.rgMode->title(), "Mode Setting");
    EXPECT_EQ(form.btnSetFilter->toolTip(), "Apply Filter");
    EXPECT_EQ(form.ApdsLightSample->toolTip(), "Sample Trap");
    EXPECT_EQ(form.speFilter->minimum(), 1);
    EXPECT_EQ(form.speFilter->maximum(), 64);
    EXPECT_EQ(form.speFilter->value(), 32);
    // Lamps are unlit at start, in their unlit colours.
    EXPECT_EQ(form.ApdsLightSTime->color(), colors::olive);
    EXPECT_EQ(form.ApdsLightSample->color(), colors::green);
    EXPECT_EQ(form.pdsLighttHeat->color(), colors::maroon);
}

// The accessory adds 104 pixels of height, 405 to 509, and leaves the width alone.
TEST_F(MainWindow, SizeRuleGrowsForTheAccessoryAndShrinksBack) {
    TMivraForm& form = start();
    EXPECT_EQ(form.clientHeight(), 405);
    EXPECT_EQ(form.width(), TMivraForm::kClientWidth);
    form.UseCal33001->trigger();
    EXPECT_TRUE(form.UseCal33001->isChecked());
    EXPECT_EQ(form.clientHeight(), 509);
    form.UseCal33001->trigger();
    EXPECT_EQ(form.clientHeight(), 405);
    // Any other size is undone at once.
    form.setMinimumSize(0, 0);
    // The limits of the fixed size are lifted first; otherwise Qt would hold the resize back and
    // the window's own rule would not be put to the test.
    form.setMaximumSize(1000, 1000);
    form.resize(400, 300);
    // No time passes between the resize and this check, so the size has to be put right within the
    // resize itself.
    EXPECT_EQ(form.clientHeight(), 405);
    EXPECT_EQ(form.width(), TMivraForm::kClientWidth);
}

TEST_F(MainWindow, MinimisingFoldsTheWindowInPlaceAndRestoringUnfoldsIt) {
    TMivraForm& form = start();
    // With the accessory on, unfolding has to return to 509, which tells a remembered state from a
    // plain reset to 405.
    form.UseCal33001->trigger();
    const QPoint place = form.pos();
    form.setWindowState(Qt::WindowMinimized);
    // The request to minimise is turned into folding, so the window must not keep the minimised
    // state.
    EXPECT_FALSE(form.windowState() & Qt::WindowMinimized);
    EXPECT_EQ(form.clientHeight(), 72);
    EXPECT_EQ(form.width(), TMivraForm::kClientWidth);
    EXPECT_EQ(form.pos(), place);
    // A request to maximise is taken as the way to unfold: the window gets its normal height back
    // and does not fill the screen.
    form.setWindowState(Qt::WindowMaximized);
    EXPECT_EQ(form.clientHeight(), 509);
}

// Folded, nothing of the window manager's unfolds a window of fixed size: a click on it does,
// wherever it lands (on the LEDs, the signal reading or between them).
TEST_F(MainWindow, AClickOnTheFoldedWindowUnfoldsIt) {
    TMivraForm& form = start();
    form.UseCal33001->trigger();
    const std::pair<QWidget*, QPoint> clicks[] = {
        {form.Signal, form.Signal->rect().center()},
        {form.ReplyLed, form.ReplyLed->rect().center()},
        {form.centralWidget(), QPoint(3, 3)},  // between the controls
    };
    for (const auto& [target, place] : clicks) {
        // Folded anew for each target, since the click before has unfolded it.
        form.setWindowState(Qt::WindowMinimized);
        ASSERT_EQ(form.clientHeight(), 72);
        // The point counts from the target's own corner, so (3, 3) on the central widget is near
        // the window's top left.
        QTest::mouseClick(target, Qt::LeftButton, {}, place);
        EXPECT_EQ(form.clientHeight(), 509) << "clicked on " << target->objectName().toStdString();
    }
    QDir().mkpath(KYRNO_SCREENSHOT_DIR);
    const QString path = QString(KYRNO_SCREENSHOT_DIR) + "/main-window-unfolded-by-a-click.png";
    EXPECT_TRUE(form.grab().toImage().save(path)) << path.toStdString();
}

// Changing a window's stay-on-top hides and shows it again; folded, it stays folded.
TEST_F(MainWindow, AFoldedWindowStaysFoldedWhenKeepOnTopChanges) {
    TMivraForm& form = start();
    form.UseCal33001->trigger();
    form.setWindowState(Qt::WindowMinimized);
    ASSERT_EQ(form.clientHeight(), 72);
    // The first toggle switches staying on top off and the second switches it on again, so both
    // directions are covered.
    for (int toggle = 0; toggle < 2; ++toggle) {
        form.Keepontop1->trigger();
        panel.run(milliseconds(100));
        EXPECT_EQ(form.clientHeight(), 72) << "unfolded by toggle " << toggle;
    }
    form.setWindowState(Qt::WindowMaximized);
    EXPECT_EQ(form.clientHeight(), 509) << "a change of size unfolds it";
}

// A detector line that fails even as it closes at the end is no error: the settings are saved
// and the program ends quietly.
TEST_F(MainWindow, ALineThatFailsAsItClosesAtTheEndIsNoError) {
    // Closes the simulated device for real before it throws, so the port is released and just the
    // report of a failure remains.
    class FailsToClose : public SimSerialPort {
    public:
        using SimSerialPort::SimSerialPort;
        void closeDevice() override {
            SimSerialPort::closeDevice();
            throw SerialPortError(SerialPortError::Kind::WriteFailed, "The device did not close");
        }
    };
    bool first = true;
    panel.makePort = [&]() -> std::unique_ptr<SerialPort> {
        // std::exchange yields true once and leaves false behind: the first port made fails to
        // close, and any later one behaves normally.
        if (std::exchange(first, false)) {
            return std::make_unique<FailsToClose>(panel.runtime, panel.hub, panel.dialogs);
        }
        return std::make_unique<SimSerialPort>(panel.runtime, panel.hub, panel.dialogs);
    };
    start();
    panel.exitProgram();
    // The text after the check is evaluated only when it fails, that is when the list has an
    // entry, so front() is not called on an empty list.
    EXPECT_TRUE(panel.dialogs.texts().empty()) << panel.dialogs.texts().front();
    EXPECT_NE(panel.readConfig().find("ComPort=1"), std::string::npos);
}

TEST_F(MainWindow, KeepOnTopFollowsItsCheckMark) {
    TMivraForm& form = start();
    EXPECT_TRUE(form.Keepontop1->isChecked());
    EXPECT_TRUE(form.stayOnTop());
    form.Keepontop1->trigger();
    EXPECT_FALSE(form.Keepontop1->isChecked());
    EXPECT_FALSE(form.stayOnTop());
    // Qt hides a window whose flags change, so the program has to show it again after the toggle.
    EXPECT_TRUE(form.isVisible());
    form.Keepontop1->trigger();
    EXPECT_TRUE(form.stayOnTop());
}

// Every menu title and entry answers to its mnemonic, each one once in its menu.
TEST_F(MainWindow, MenuTitlesAndEntriesHaveTheirMnemonics) {
    TMivraForm& form = start();
    // Keyed by the text without its ampersand. Alt+R and Alt+A each appear twice, which is allowed
    // because a mnemonic has to be unique within its menu, not across all of them.
    const std::map<QString, QKeySequence> expected = {
        {"File", QKeySequence("Alt+F")},         {"View", QKeySequence("Alt+V")},
        {"Help", QKeySequence("Alt+H")},         {"Keep on top", QKeySequence("Alt+K")},
        {"Use Tesq", QKeySequence("Alt+U")},     {"Reset", QKeySequence("Alt+R")},
        {"Exit", QKeySequence("Alt+X")},         {"Temperature Chart", QKeySequence("Alt+T")},
        {"Line Monitor", QKeySequence("Alt+L")}, {"About", QKeySequence("Alt+A")},
        {"Run History", QKeySequence("Alt+R")},  {"Remote Access...", QKeySequence("Alt+A")},
    };
    std::map<QString, QKeySequence> found;
    for (QAction* title : form.menuBar()->actions()) {
        // A text without an ampersand gives an empty sequence, so a forgotten mnemonic shows up as
        // a difference.
        found[QString(title->text()).remove('&')] = QKeySequence::mnemonic(title->text());
        for (QAction* entry : title->menu()->actions()) {
            // Separators carry no entry text and would add a key that is not expected.
            if (entry->isSeparator()) continue;
            found[QString(entry->text()).remove('&')] = QKeySequence::mnemonic(entry->text());
        }
    }
    // Whole maps are compared, so an entry added to a menu has to be added above as well.
    EXPECT_EQ(found, expected);
}

// Ctrl+Q is "Exit": it closes, saves and tells the detector, as the entry does.
TEST_F(MainWindow, ControlQExitsAsTheEntryDoes) {
    TMivraForm& form = start();
    QSignalSpy closed(&form, &TMivraForm::closed);
    form.activateWindow();
    // Shortcuts work in the active window, so without this wait the key press could go nowhere.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    QTest::keyClick(form.windowHandle(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(form.isVisible());
}

TEST_F(MainWindow, ExitClosesSavesAndTellsTheDetectorLast) {
    TMivraForm& form = start();
    QSignalSpy closed(&form, &TMivraForm::closed);
    panel.exitProgram();
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(form.isVisible());
    // Gives the last command time to reach the detector before the list is read.
    panel.run(seconds(1));
    // The closing command has to be the very last one: nothing may follow it on the line.
    EXPECT_EQ(panel.commandTexts().back(), "!Z00");
    EXPECT_FALSE(form.port().isOpen());
    EXPECT_NE(panel.readConfig().find("UseCal3300=0"), std::string::npos);
}

TEST_F(MainWindow, ARightClickOnTheControllerPanelOpensTheRunMenuWithOnlyOpenCommsOn) {
    // Written before the start, so that the controller panel is in use when the window comes up.
    panel.writeConfig("[Kyrno]\r\nComPort=1\r\nUseCal3300=1\r\n");
    TMivraForm& form = start();
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(20, 20),
                            form.Cal33001->mapToGlobal(QPoint(20, 20)));
    // sendEvent delivers the click at once, so the menu can be checked on the next line.
    QApplication::sendEvent(form.Cal33001, &click);
    ASSERT_TRUE(form.PopupMenu1->isVisible());
    QStringList entries;
    for (QAction* action : form.PopupMenu1->actions()) {
        // A plus marks an enabled entry and a minus a disabled one, so one comparison covers text,
        // order and state.
        if (!action->isSeparator()) entries << action->text() + (action->isEnabled() ? "+" : "-");
    }
    // The controller's line has not been opened in this test, which leaves Open Comms as the one
    // thing to do.
    EXPECT_EQ(entries,
              QStringList({"Open Comms+", "Close Comms-", "Read Setpoint-", "Read Temperature-",
                           "Reset Parameters-", "Tune-", "Clean-", "Idle-", "Abort-"}));
    // A popup left open would go on taking the mouse and keyboard.
    form.PopupMenu1->hide();
}

TEST_F(MainWindow, HelpAboutShowsTheAboutBoxOfThisProgram) {
    TMivraForm& form = start();
    ASSERT_TRUE(form.About1->isEnabled());
    form.About1->trigger();
    // Fatal, because the first modal is read next.
    ASSERT_EQ(panel.dialogs.modals().size(), 1u);
    EXPECT_EQ(panel.dialogs.modals()[0].title, "About Kyrno");
    EXPECT_TRUE(panel.dialogs.boxes().empty());
}

TEST_F(MainWindow, TheDetectorLineIs2400Baud7N2WithDtrRaisedAndRtsLowered) {
    TMivraForm& form = start();
    const LineSettings& line = form.port().lineSettings();
    // With one start bit, seven data bits and two stop bits a character takes ten bits, so the
    // line carries 240 characters a second.
    EXPECT_EQ(line.baud, 2400);
    EXPECT_EQ(line.dataBits, 7);
    EXPECT_EQ(line.parity, Parity::None);
    EXPECT_EQ(line.stopBits, 2);
    EXPECT_TRUE(form.port().dtr());
    EXPECT_FALSE(form.port().rts());
    EXPECT_FALSE(form.port().rs485());
}

TEST_F(MainWindow, SelectionsBeforeTheWindowShowsAreNotSentButLaterOnesAre) {
    panel.writeConfig("[Kyrno]\r\nComPort=1\r\nGain=2\r\nMode=2\r\n");
    TMivraForm& form = start();
    // Only the start-up exchange sends the restored selections, once.
    const auto texts = panel.commandTexts();
    // The command joins both codes: gain 0x80 and mode 0x20 make A0. Were the restored selections
    // sent as they are set, more than one would be found.
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "!BA0"), 1);
    EXPECT_EQ(form.gainCode(), 0x80);
    EXPECT_EQ(form.modeCode(), 0x20);
    form.rgMode->item(0)->click();
    // Mode item 0 has the code 0, so gain 0x80 remains alone and the command is "!B80". Counting
    // from 5 seconds leaves out the start-up exchange, as start() runs just that long.
    EXPECT_EQ(panel.commandTexts(1, 5).front(), "!B80");
}

TEST_F(MainWindow, ScreenshotRendersEveryControlInTheProgramsStyle) {
    // The style goes to the whole application, not to one window; an empty result means that it
    // was applied.
    ASSERT_EQ(applyStyleSheet(*qApp, "Cyan Dusk", ":/styles/cyan-dusk.qss"), std::nullopt);
    TMivraForm& form = start();
    form.UseCal33001->trigger();
    const QImage image = form.grab().toImage();
    // Taken back right after the picture and before the checks, so that a fatal failure below
    // cannot leave the style on for later tests.
    qApp->setStyleSheet(QString());
    // The picture is in device pixels: at a ratio of 2 both its sides are twice the window's.
    EXPECT_EQ(image.size(), form.size() * image.devicePixelRatio());
    QDir().mkpath(KYRNO_SCREENSHOT_DIR);
    const QString path = QString(KYRNO_SCREENSHOT_DIR) + "/main-window.png";
    ASSERT_TRUE(image.save(path)) << path.toStdString();
    // The signal reading's white panel shows in the picture where the window places it.
    const QPoint inSignal = form.Signal->mapTo(&form, QPoint(2, 2));
    EXPECT_EQ(image.pixelColor(inSignal), QColor(Qt::white));
}

}  // namespace
}  // namespace kyrno::testing
