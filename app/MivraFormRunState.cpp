// The trap accessory's controller panel, its right-click menu, and the run states that switch the
// menu's entries between the sets that fit each phase of work.
#include <QMenu>

#include "Cal3300.h"
#include "MivraForm.h"

namespace kyrno {

// The panel comes first and its menu last, because buildPopupMenu hooks the menu to Cal33001.
// SetRunState needs both steps done, since it uses the menu's entries without checking that they
// exist.
void TMivraForm::buildTesq(QWidget* group) {
    Cal33001 = new TCal3300(
        platform_.runtime, [this] { return makeControllerPort(); }, platform_.ports, group);
    Cal33001->setObjectName("Cal33001");
    Cal33001->setGeometry(10, 22, 75, 61);
    Cal33001->setCaption("----");
    // Each controller event is passed on through dispatch as a small closure. The sender argument
    // is dropped, as the form's handlers work on the Cal33001 member.
    Cal33001->setOnReady([this](TCal3300&) { dispatch([this] { Cal33001Ready(); }); });
    Cal33001->setOnIdle([this](TCal3300&) { dispatch([this] { Cal33001Idle(); }); });
    Cal33001->setOnStartSoakTime(
        [this](TCal3300&) { dispatch([this] { Cal33001StartSoakTime(); }); });
    Cal33001->setOnEndSoakTime([this](TCal3300&) { dispatch([this] { Cal33001EndSoakTime(); }); });
    Cal33001->setOnTemperatureDown(
        [this](TCal3300&) { dispatch([this] { Cal33001TemperatureDown(); }); });
    Cal33001->setOnEndAnalysis([this](TCal3300&) { dispatch([this] { Cal33001EndAnalysis(); }); });
    // The reading is captured by value, so the closure doesn't depend on the callback's argument
    // still being there when it runs.
    Cal33001->setOnTemperature([this](TCal3300&, float degrees) {
        dispatch([this, degrees] { Cal33001Temperature(degrees); });
    });
    Cal33001->setOnError(
        [this](TCal3300&, TErrors error) { dispatch([this, error] { Cal33001Error(error); }); });
    buildPopupMenu();
}

void TMivraForm::buildPopupMenu() {
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName("PopupMenu1");
    // Builds one entry, names it, ties it to a member function of the form and returns it for the
    // caller to keep, as SetRunState switches the entries later.
    const auto entry = [this](QMenu* menu, const char* name, const char* caption,
                              void (TMivraForm::*handler)(), bool checkable = false) {
        QAction* action = menu->addAction(caption);
        action->setObjectName(name);
        if (checkable) {
            // A checkable entry has inverted its check mark by the time it triggers; the run
            // states own the mark, so it is put back before the handler runs.
            action->setCheckable(true);
            // Qt runs slots in the order they were connected, so this must stay ahead of the
            // handler's connection below. With Idle ticked, a click unticks it and sends checked =
            // false, and this slot ticks it again. setChecked emits toggled but not triggered, so
            // the slot doesn't call itself.
            connect(action, &QAction::triggered, action,
                    [action](bool checked) { action->setChecked(!checked); });
        }
        connect(action, &QAction::triggered, this,
                [this, handler] { dispatch([this, handler] { (this->*handler)(); }); });
        return action;
    };
    OpenCOM1 = entry(PopupMenu1, "OpenCOM1", "Open Comms", &TMivraForm::OpenCOM1Click);
    CloseComms1 = entry(PopupMenu1, "CloseComms1", "Close Comms", &TMivraForm::CloseComms1Click);
    ReadSetpoint1 =
        entry(PopupMenu1, "ReadSetpoint1", "Read Setpoint", &TMivraForm::ReadSetpoint1Click);
    ReadTemperature1 = entry(PopupMenu1, "ReadTemperature1", "Read Temperature",
                             &TMivraForm::ReadTemperature1Click);
    ResetParameters1 = entry(PopupMenu1, "ResetParameters1", "Reset Parameters",
                             &TMivraForm::ResetParameters1Click);
    QMenu* tune = PopupMenu1->addMenu("Tune");
    // This action stands for the whole submenu: disabling it puts SP1 and SP2 out of reach
    // together, which is why SetRunState never names those two.
    Tune1 = tune->menuAction();
    Tune1->setObjectName("Tune1");
    SP11 = entry(tune, "SP11", "SP1", &TMivraForm::SP11Click);
    SP21 = entry(tune, "SP21", "SP2", &TMivraForm::SP21Click);
    Clean1 = entry(PopupMenu1, "Clean1", "Clean", &TMivraForm::Clean1Click);
    Idle1 = entry(PopupMenu1, "Idle1", "Idle", &TMivraForm::Idle1Click, true);
    PopupMenu1->addSeparator();
    Abort1 = entry(PopupMenu1, "Abort1", "Abort", &TMivraForm::Abort1Click);

    // As the form declares them: only "Open Comms" to begin with.
    for (QAction* action : {CloseComms1, ReadSetpoint1, ReadTemperature1, ResetParameters1, Tune1,
                            Clean1, Idle1, Abort1}) {
        action->setEnabled(false);
    }

    // Without this policy the widget doesn't emit customContextMenuRequested, and the menu would
    // never open.
    Cal33001->setContextMenuPolicy(Qt::CustomContextMenu);
    // The signal gives the position in the panel's own coordinates, while popup expects screen
    // coordinates.
    connect(Cal33001, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu1->popup(Cal33001->mapToGlobal(at)); });
}

// Each state sets just the entries it names and the others keep what an earlier state gave them,
// so the resulting menu depends on the path taken as well as on the last state.
void TMivraForm::SetRunState(RunState state) {
    const auto enable = [](std::initializer_list<QAction*> actions, bool on) {
        for (QAction* action : actions) action->setEnabled(on);
    };
    // Setting the mark from code doesn't emit triggered, so Idle1Click isn't run by a change of
    // state.
    const auto idle = [this](bool enabled, bool checked) {
        Idle1->setEnabled(enabled);
        Idle1->setChecked(checked);
    };
    switch (state) {
        case RunState::SetUpTimedOut:
            enable({OpenCOM1, ResetParameters1, Tune1}, true);
            // enterStage turns Close Comms back on after this when a run was given up, so its line
            // has to follow the SetRunState call.
            enable({CloseComms1, ReadSetpoint1, ReadTemperature1, Clean1}, false);
            idle(false, false);
            break;
        case RunState::SettingUp:
            OpenCOM1->setEnabled(false);
            enable({CloseComms1, ReadSetpoint1, ReadTemperature1, ResetParameters1, Tune1, Clean1},
                   true);
            idle(false, false);
            break;
        case RunState::LinkClosed:
            OpenCOM1->setEnabled(true);
            enable({CloseComms1, ReadSetpoint1, ReadTemperature1, ResetParameters1, Tune1, Clean1},
                   false);
            break;
        case RunState::TrapRun:
            // The two read entries are left out on purpose of this list: enabled by SettingUp,
            // they stay usable during a trap run, whereas Tuning turns them off.
            enable({CloseComms1, ResetParameters1, Tune1, Clean1}, false);
            Abort1->setEnabled(true);
            break;
        case RunState::Tuning:
            enable({CloseComms1, ReadSetpoint1, ReadTemperature1, ResetParameters1, Tune1, Clean1},
                   false);
            Abort1->setEnabled(true);
            break;
        case RunState::RunOver:
            enable({CloseComms1, ReadSetpoint1, ReadTemperature1, ResetParameters1, Tune1, Clean1},
                   true);
            Abort1->setEnabled(false);
            break;
        case RunState::ControllerIdle:
            enable({Tune1, Clean1}, false);
            // Idle is enabled and ticked in this state alone; SettingUp and SetUpTimedOut clear it
            // again.
            idle(true, true);
            break;
        case RunState::WritingParameters:
            enable({CloseComms1, ReadSetpoint1, ReadTemperature1, Tune1, Clean1}, false);
            break;
        case RunState::ParametersWritten:
            // Turns on the same five entries that WritingParameters turned off, whatever they were
            // before the write; a change to one list needs the same change in the other.
            enable({CloseComms1, ReadSetpoint1, ReadTemperature1, Tune1, Clean1}, true);
            break;
    }
}

}  // namespace kyrno
