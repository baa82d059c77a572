/*
 * Drives real modal dialogs from inside their own event loops. A test first arms a delayed
 * callback and then makes the call that blocks until the dialog ends; the callback inspects the
 * widget and clicks a button, which lets the call return its result. Flags and counters captured
 * by reference are checked after the call, because a callback that never ran would otherwise pass
 * unnoticed. The cases go from choosing and declining a port to abandoning nested dialogs and the
 * look of message boxes.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <functional>

#include "PortSelectionDialog.h"
#include "QtDialogs.h"

namespace kyrno {
namespace {

// Acts on the modal dialog as soon as it is up, as an operator would; gives up after a second.
void whenModal(std::function<void(QWidget*)> act, int triesLeft = 100) {
    // The timer fires only while an event loop runs, and here that is the loop of the dialog the
    // test opens next, so this must be called before the blocking call. Each miss arms a new 10 ms
    // timer with one try fewer; 100 retries make about a second. Giving up reports nothing by
    // itself.
    QTimer::singleShot(10, [act = std::move(act), triesLeft] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            act(modal);
        } else if (triesLeft > 0) {
            whenModal(act, triesLeft - 1);
        }
    });
}

// The dialog must hold a QDialogButtonBox that has the asked button, as the result is used
// unchecked.
QPushButton* dialogButton(QWidget* dialog, QDialogButtonBox::StandardButton which) {
    return dialog->findChild<QDialogButtonBox*>()->button(which);
}

// The tests refer to these by index, so their order matters: 0 and 2 may be chosen, 1 may not and
// carries the reason. Only entry 0 has a port number.
const std::vector<PortChoice> kChoices = {
    {1, "/dev/ttyS0", "16550A UART", true, ""},
    {0, "/dev/ttyUSB3", "USB serial", false, "you may not open this device: join dialout"},
    {0, "/dev/serial/by-id/usb-FTDI-if00", "FT232R (/dev/ttyUSB0)", true, ""},
};

TEST(PortSelectionDialog, ReturnsTheChosenEntryAndShowsWhyOthersCannotBeChosen) {
    QtDialogs dialogs;
    bool inspected = false;
    whenModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<PortSelectionDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        auto* list = dialog->findChild<QListWidget*>(QStringLiteral("portList"));
        ASSERT_EQ(list->count(), 3);
        // An entry is already chosen before any click.
        EXPECT_EQ(dialog->chosenIndex(), std::optional<std::size_t>(0));
        EXPECT_TRUE(list->item(1)->text().contains(QStringLiteral("join dialout")));
        EXPECT_TRUE(list->item(2)->text().contains(QStringLiteral("FT232R")));
        EXPECT_FALSE(list->item(1)->flags() & Qt::ItemIsEnabled);
        // Picks an entry other than the preselected one, so the result 2 can come only from this
        // selection.
        list->item(2)->setSelected(true);
        // Set after the ASSERTs: one that fails leaves just this lambda, and the flag stays false.
        inspected = true;
        dialogButton(dialog, QDialogButtonBox::Ok)->click();
    });
    EXPECT_EQ(dialogs.choosePort({kChoices, {}, {}}), std::optional<std::size_t>(2));
    EXPECT_TRUE(inspected);
}

// Cancel and Escape decline alike, an entry selected or not.
TEST(PortSelectionDialog, CancelAndEscapeChooseNothing) {
    const std::vector<std::pair<const char*, std::function<void(QWidget*)>>> declines = {
        {"Cancel", [](QWidget* modal) { dialogButton(modal, QDialogButtonBox::Cancel)->click(); }},
        {"Escape",
         [](QWidget* modal) {
             // Sent straight to the dialog, so the test does not depend on which window has the
             // keyboard focus. sendEvent delivers before it returns, so the event may live on the
             // stack.
             QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             QApplication::sendEvent(modal, &escape);
         }},
    };
    for (const auto& [how, decline] : declines) {
        SCOPED_TRACE(how);
        QtDialogs dialogs;
        bool declined = false;
        // The copy is needed because C++17 does not let a lambda capture a structured binding by
        // name.
        whenModal([&, decline = decline](QWidget* modal) {
            declined = true;
            decline(modal);
        });
        // Entry 0 is preselected here too, so an empty result shows that declining overrides the
        // selection.
        EXPECT_EQ(dialogs.choosePort({kChoices, "No serial port is set for the detector yet", {}}),
                  std::nullopt);
        EXPECT_TRUE(declined);
    }
}

TEST(PortSelectionDialog, WithNoDevicePresentItSaysSoAndOkIsDisabled) {
    QtDialogs dialogs;
    bool inspected = false;
    whenModal([&](QWidget* modal) {
        EXPECT_FALSE(dialogButton(modal, QDialogButtonBox::Ok)->isEnabled());
        bool saysSo = false;
        for (const QLabel* label : modal->findChildren<QLabel*>()) {
            saysSo = saysSo || label->text().contains(QStringLiteral("No serial device"));
        }
        EXPECT_TRUE(saysSo);
        inspected = true;
        // Ok is disabled and a click on it would do nothing, so Cancel has to end the dialog.
        dialogButton(modal, QDialogButtonBox::Cancel)->click();
    });
    EXPECT_EQ(dialogs.choosePort({}), std::nullopt);
    EXPECT_TRUE(inspected);
}

TEST(PortSelectionDialog, OnlyDevicesThatMayNotBeOpenedLeaveOkDisabled) {
    // Never shown or run: the constructor alone must settle the selection and the state of Ok.
    const PortSelectionDialog dialog({{kChoices[1]}, {}, {}});
    EXPECT_EQ(dialog.chosenIndex(), std::nullopt);
    EXPECT_FALSE(
        dialogButton(const_cast<PortSelectionDialog*>(&dialog), QDialogButtonBox::Ok)->isEnabled());
}

TEST(PortSelectionDialog, SaysWhyItAsksAndExplainsAChoiceThatCannotBeOpenedStayingOpen) {
    const std::string held = "The serial device /dev/ttyS0 is in use by another program";
    // The check returns the reason a choice cannot be opened, or an empty string to accept it.
    // Only entry 0 has number 1, so it is refused and entry 2 passes.
    PortQuestion question{kChoices, held, [&](const PortChoice& choice) {
                              return choice.number == 1 ? held : std::string();
                          }};
    QtDialogs dialogs;
    int problemsSeen = 0;
    whenModal([&](QWidget* modal) {
        const auto* prompt = modal->findChild<QLabel*>(QStringLiteral("prompt"));
        ASSERT_NE(prompt, nullptr);
        EXPECT_TRUE(prompt->text().startsWith(QString::fromStdString(held)));
        auto* list = modal->findChild<QListWidget*>(QStringLiteral("portList"));
        auto* problem = modal->findChild<QLabel*>(QStringLiteral("problem"));
        list->setCurrentRow(0);
        // click() runs its handlers before it returns, so the refusal can be examined on the next
        // line.
        dialogButton(modal, QDialogButtonBox::Ok)->click();
        EXPECT_TRUE(modal->isVisible()) << "a choice that cannot be opened closed the dialog";
        EXPECT_FALSE(problem->isHidden());
        EXPECT_EQ(problem->text().toStdString(), held);
        ++problemsSeen;
        // Moving to another row must clear the message; the second Ok then passes the check and
        // ends the dialog.
        list->setCurrentRow(2);
        EXPECT_TRUE(problem->isHidden()) << "an old problem stays beside a new choice";
        dialogButton(modal, QDialogButtonBox::Ok)->click();
    });
    EXPECT_EQ(dialogs.choosePort(question), std::optional<std::size_t>(2));
    EXPECT_EQ(problemsSeen, 1);
}

TEST(QtDialogs, AbandoningClosesTheOpenDialogsAndLaterOnesReturnAtOnce) {
    QtDialogs dialogs;
    // A box, and inside its loop the port dialog, as when a handler asks while a box is up.
    bool portDialogReturned = false;
    whenModal([&](QWidget*) {
        // Armed before choosePort blocks below, so it fires in the port dialog's loop, where that
        // dialog is the active modal widget rather than the box under it.
        whenModal([&](QWidget* inner) {
            EXPECT_NE(qobject_cast<PortSelectionDialog*>(inner), nullptr);
            // Called from the innermost loop, this must end both: choosePort returns with no
            // choice, the outer callback finishes, and then showMessage returns.
            dialogs.abandon();
        });
        EXPECT_EQ(dialogs.choosePort({kChoices, {}, {}}), std::nullopt);
        portDialogReturned = true;
    });
    dialogs.showMessage(BoxKind::Warning, "Lost Communication with Instrument");
    EXPECT_TRUE(portDialogReturned);

    // No callback is armed from here on, so nothing would answer a dialog: both calls have to
    // return by themselves.
    QElapsedTimer clock;
    clock.start();
    dialogs.showMessage(BoxKind::Error, "No serial port was chosen");
    EXPECT_EQ(dialogs.choosePort({kChoices, {}, {}}), std::nullopt);
    EXPECT_LT(clock.elapsed(), 1000) << "a dialog waited for an answer after the program ended";
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST(QtDialogs, MessageBoxesAreTitledKyrnoWithTheIconOfTheirKindAndOneOkButton) {
    struct Case {
        BoxKind kind;
        QMessageBox::Icon icon;
    };
    const std::vector<Case> cases = {{BoxKind::Error, QMessageBox::Critical},
                                     {BoxKind::Warning, QMessageBox::Warning},
                                     {BoxKind::Information, QMessageBox::Information}};
    // Declared before dialogs, so the parent window outlives the object that refers to it.
    QWidget window;
    QtDialogs dialogs;
    dialogs.setParent(&window);
    for (const Case& box : cases) {
        bool inspected = false;
        whenModal([&](QWidget* modal) {
            auto* message = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(message, nullptr);
            EXPECT_EQ(message->windowTitle(), QStringLiteral("Kyrno"));
            EXPECT_EQ(message->text(), QStringLiteral("Lost Communication with Instrument"));
            EXPECT_EQ(message->icon(), box.icon);
            EXPECT_EQ(message->parentWidget(), &window);
            const QList<QAbstractButton*> buttons = message->buttons();
            ASSERT_EQ(buttons.size(), 1);
            // A button's text may carry an & that marks its shortcut key, so it is removed before
            // comparing.
            EXPECT_EQ(buttons.front()->text().remove(QLatin1Char('&')), QStringLiteral("OK"));
            inspected = true;
            buttons.front()->click();
        });
        dialogs.showMessage(box.kind, "Lost Communication with Instrument");
        EXPECT_TRUE(inspected);
    }
}

}  // namespace
}  // namespace kyrno
