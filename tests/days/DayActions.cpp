/*
 * Builds the weighted table of what an operator, a device or a termination may do in a simulated
 * day, and performs it on the rig. Each entry pairs a test of whether it applies now with a
 * function that acts through the form or an instrument. That function reports through did(), which
 * feeds the trace and the checks, and leaves a fault's end or a key's release to later(). The
 * table is built once and shared, so its functions hold no rig and work on the context passed in.
 * DayChecks matches the reports' opening words, so their wording matters.
 */
#include "DayActions.h"

#include <QAction>
#include <QRadioButton>
#include <algorithm>
#include <chrono>
#include <set>
#include <stdexcept>

#include "Cal3300.h"
#include "RadioGroup.h"
#include "SimSerialPort.h"
#include "SpeedButton.h"
#include "SpinEdit.h"

namespace kyrno::days {

namespace {

using Fault = DayRig::ControllerFault;

// A spell of a fault or an absence lasts this long before the device is well again.
Duration spell(DayRandom& random) {
    // Mostly 2 to 40 s, else 40 to 240 s. The long spells outlast limits such as the 30 s after
    // which DayChecks wants a garbled line told; a spell of 10 s ends before that rule can speak.
    return random.chance(0.7) ? random.secondsBetween(2, 40) : random.secondsBetween(40, 240);
}

// For actions with no condition of their own; the weight alone then decides how often they come.
bool always(DayContext&) {
    return true;
}

// A close the window allows ends the day: the operator asks mostly while a run is on, when the
// window must refuse, and more often while the controller is silent, refusing or late, when it
// must not.
bool closeRefusable(DayContext& c) {
    // The chance is drawn only with no run and no tune on, because the tests before it settle the
    // answer first. Moving the draw forward would shift the numbers that later actions get from
    // the same seed.
    if (c.rig.form->sampleIn() || c.rig.form->tuning() || c.random.chance(0.05)) return true;
    // These two draws come from the faults' own chance, so they leave the sequence of c.random as
    // it was.
    if (!c.rig.controllerAnswers()) return c.faultRandom.chance(0.05);
    // With no lateness the test stops before the draw, so a day without a late controller takes
    // nothing from faultRandom here.
    return c.faults.lateBy > Duration{} && c.faultRandom.chance(0.02);
}

// On a day whose controller may be silent from "Open Comms", it is so for half of them: from
// just before the click, for a stretch; now and then the operator asks to close while it is
// still silent (not once the day's end has healed it).
void silentFromOpen(DayContext& c) {
    // The draw stands last on purpose: a day without this fault, or a controller already silent,
    // uses up no chance.
    if (!c.faults.silentFromOpen || c.rig.controllerFault(Fault::Silent) ||
        !c.faultRandom.chance(0.5)) {
        return;
    }
    // From half a minute to five minutes, longer than most spells from spell(), so that the
    // silence can cover the opening of the line and what follows it.
    const Duration length = c.faultRandom.secondsBetween(30, 300);
    c.did("controller silent from Open Comms for " + secondsText(length) + " s");
    c.rig.setControllerFault(Fault::Silent, true);
    // The timer holds the context by reference, so the context has to outlive whatever later() may
    // still run.
    c.later(length, [&c] {
        c.rig.setControllerFault(Fault::Silent, false);
        c.did("controller silent over");
    });
    if (c.faultRandom.chance(0.25)) {
        c.later(c.faultRandom.secondsBetween(20, 60), [&c] {
            // Asked again when the timer fires: the silence may have been healed in the meantime,
            // and with a box up the operator could not reach the window.
            if (c.rig.controllerFault(Fault::Silent) && c.rig.dialogs.openNow() == 0) {
                requestClose(c, "Close request");
            }
        });
    }
}

// An entry of a menu, taken when enabled.
DayAction entry(const std::string& name, double weight, QAction* TMivraForm::*action) {
    // Keeps a pointer to a member of the form, not the QAction itself. The table outlives a single
    // form, so the entry is looked up on the context's form at each call.
    return {name, Actor::Operator, weight,
            [action](DayContext& c) { return ((*c.rig.form).*action)->isEnabled(); },
            [name, action](DayContext& c) {
                c.did(name);
                ((*c.rig.form).*action)->trigger();
            }};
}

// The controller's panel, its popup menu and its keys are in view only with "Use Tesq" on: an
// operator cannot reach them otherwise. The action is still drawn as before (so that seeds keep
// their days) but does nothing then.
DayAction inView(DayAction action) {
    // The old function is copied into the new one before it is replaced, so the wrapper still has
    // something to call. The applies test is left alone, which keeps the drawing of actions
    // unchanged.
    action.perform = [name = action.name, perform = action.perform](DayContext& c) {
        // The panel's visibility is looked at when the action is performed, not when it is drawn.
        // An action out of view is still reported, with its name first, and so still counts as a
        // stimulus.
        if (!c.rig.form->UseCal33001->isChecked()) {
            c.did(name + " (out of view)");
            return;
        }
        perform(c);
    };
    return action;
}

// An entry of the Tune submenu: only while "Tune" itself is enabled.
DayAction tuneEntry(const std::string& name, QAction* TMivraForm::*action) {
    // The submenu's own state has to be asked for as well: a QAction inside a disabled submenu can
    // still say that it is enabled.
    return {name, Actor::Operator, 3.0,
            [action](DayContext& c) {
                return c.rig.form->Tune1->isEnabled() && ((*c.rig.form).*action)->isEnabled();
            },
            [name, action](DayContext& c) {
                c.did(name);
                ((*c.rig.form).*action)->trigger();
            }};
}

// The port dialog a Reset or an Open Comms may show: the operator picks the instrument's port
// or declines.
void answerNextPortDialog(DayContext& c, int port) {
    // Three times in ten the answer is empty, which is the operator declining. Callers set the
    // answer before they trigger the menu entry, since the dialog may open within that call.
    c.rig.dialogs.answerPortDialog(c.random.chance(0.3) ? std::nullopt : std::optional<int>(port));
}

// Looks the key up by its Qt object name. A name that matches nothing throws at once, so a
// mistyped entry in the table cannot pass as a key that does nothing.
SpeedButton* key(DayContext& c, const char* name) {
    auto* button = c.rig.form->Cal33001->findChild<SpeedButton*>(name);
    if (!button) throw std::logic_error(std::string("no key ") + name);
    return button;
}

// A key of the controller's front panel: a click, or a hold released a while later.
DayAction frontKey(const std::string& name, const char* objectName, bool holdable) {
    return {name, Actor::Operator, 2.0, always, [name, objectName, holdable](DayContext& c) {
                SpeedButton* button = key(c, objectName);
                // A key that cannot be held is clicked without a draw, as the first test settles
                // it; a holdable one is clicked seven times in ten.
                if (!holdable || c.random.chance(0.7)) {
                    c.did(name + " click");
                    button->click();
                    return;
                }
                const Duration held = c.random.millisecondsBetween(100, 6000);
                c.did(name + " held " + secondsText(held) + " s");
                // The signals are emitted by hand because a hold has to last over virtual time,
                // while click() would press and release in one go.
                emit button->pressed();
                c.later(held, [&c, button, name] {
                    c.did(name + " released");
                    // Released comes before clicked, the order in which a Qt button sends them at
                    // the end of a real press.
                    emit button->released();
                    emit button->clicked(false);
                });
            }};
}

// Makes the entry for one controller fault. It applies only while that fault is off, so two spells
// of one fault do not overlap, though different faults may be on together.
DayAction controllerFault(const std::string& name, Fault fault) {
    return {name, Actor::Device, 1.0,
            [fault](DayContext& c) { return !c.rig.controllerFault(fault); },
            [name, fault](DayContext& c) {
                const Duration length = spell(c.random);
                c.did("controller " + name + " for " + secondsText(length) + " s");
                c.rig.setControllerFault(fault, true);
                c.later(length, [&c, name, fault] {
                    c.rig.setControllerFault(fault, false);
                    // DayChecks takes a report that starts with "controller " and ends with "
                    // over" as the end of a fault, after which an owed write may go out. Other
                    // wording would lose that allowance.
                    c.did("controller " + name + " over");
                });
            }};
}

// Weights only matter relative to each other: "Trap" at 10 and "Open Comms" at 8 come far more
// often than "Termination request" at 0.15. Names have to stay unique, because dayAction() returns
// the first match.
std::vector<DayAction> makeActions() {
    std::vector<DayAction> actions = {
        // The main menu.
        entry("Keep on top", 1.0, &TMivraForm::Keepontop1),
        entry("Use Tesq", 1.5, &TMivraForm::UseCal33001),
        {"Reset", Actor::Operator, 1.5, always,
         [](DayContext& c) {
             // Port 1 is where the checks expect the detector, and port 2 the controller;
             // linesServe() excuses a day on which they are elsewhere.
             if (c.random.chance(0.3)) answerNextPortDialog(c, 1);
             c.did("Reset");
             c.rig.form->Reset1->trigger();
         }},
        {"Exit", Actor::Operator, 0.5, closeRefusable,
         [](DayContext& c) { requestClose(c, "Exit"); }},
        entry("About", 0.5, &TMivraForm::About1),
        entry("View Temperature Chart", 0.2, &TMivraForm::TemperatureChart1),
        entry("View Line Monitor", 0.2, &TMivraForm::LineMonitor1),
        // The controller panel's popup menu.
        {"Open Comms", Actor::Operator, 8.0,
         [](DayContext& c) { return c.rig.form->OpenCOM1->isEnabled(); },
         [](DayContext& c) {
             if (c.random.chance(0.2)) answerNextPortDialog(c, 2);
             // The silence has to begin before the trigger, so that the link's first requests
             // already meet a controller that does not answer.
             silentFromOpen(c);
             c.did("Open Comms");
             c.rig.form->OpenCOM1->trigger();
         }},
        entry("Close Comms", 0.5, &TMivraForm::CloseComms1),
        entry("Read Setpoint", 1.0, &TMivraForm::ReadSetpoint1),
        entry("Read Temperature", 1.0, &TMivraForm::ReadTemperature1),
        entry("Reset Parameters", 0.7, &TMivraForm::ResetParameters1),
        tuneEntry("Tune SP1", &TMivraForm::SP11),
        tuneEntry("Tune SP2", &TMivraForm::SP21),
        entry("Clean", 1.5, &TMivraForm::Clean1),
        entry("Idle", 1.5, &TMivraForm::Idle1),
        entry("Abort", 2.0, &TMivraForm::Abort1),
        // The detector's settings.
        {"Gain", Actor::Operator, 0.7, always,
         [](DayContext& c) {
             // Items count from 0, so a group of four gives the range 0 to 3.
             const int item = c.random.between(0, c.rig.form->rgGain->count() - 1);
             c.did("Gain item " + std::to_string(item));
             c.rig.form->rgGain->item(item)->click();
         }},
        {"Mode", Actor::Operator, 0.7, always,
         [](DayContext& c) {
             const int item = c.random.between(0, c.rig.form->rgMode->count() - 1);
             c.did("Mode item " + std::to_string(item));
             c.rig.form->rgMode->item(item)->click();
         }},
        {"Filter", Actor::Operator, 0.7, always,
         [](DayContext& c) {
             SpinEdit& filter = *c.rig.form->speFilter;
             const int value = c.random.between(filter.minimum(), filter.maximum());
             c.did("Filter " + std::to_string(value) + " Apply");
             filter.setValue(value);
             c.rig.form->btnSetFilter->click();
         }},
        // The controller's front panel.
        frontKey("SELECT", "btnSelect", false),
        frontKey("UP", "btnUp", true),
        frontKey("DOWN", "btnDown", true),
        // The window.
        {"Minimise", Actor::Operator, 0.5, always,
         [](DayContext& c) {
             c.did("Minimise");
             // Adds the minimised flag to the state the window has, so a maximised window stays
             // marked as such; "Restore" clears all the flags.
             c.rig.form->setWindowState(c.rig.form->windowState() | Qt::WindowMinimized);
         }},
        {"Restore", Actor::Operator, 0.5, always,
         [](DayContext& c) {
             c.did("Restore");
             c.rig.form->setWindowState(Qt::WindowNoState);
             c.rig.form->show();
         }},
        {"Close request", Actor::Operator, 0.5, closeRefusable,
         [](DayContext& c) { requestClose(c, "Close request"); }},
        {"Termination request", Actor::Termination, 0.15, always,
         [](DayContext& c) {
             c.did("Termination request");
             // The checks hear of the termination before the program does. If endProgram() closes
             // the window straight away, noteClosed() then finds the time it has to measure from.
             c.checks.noteTermination();
             c.rig.dialogs.abandon();
             c.rig.form->endProgram();
         }},
        // The detector.
        {"Trap", Actor::Device, 10.0, always,
         [](DayContext& c) {
             // One action serves both ways: it turns the trap's present state round. The checks
             // are told after the detector has changed, and judge whether a run is now due.
             const bool in = !c.rig.detector.trapInserted();
             c.rig.detector.setTrapInserted(in);
             c.checks.noteTrapMoved(in);
             c.did(in ? "trap in" : "trap out");
         }},
        {"Argon gone", Actor::Device, 0.5, [](DayContext& c) { return c.rig.detector.argon(); },
         [](DayContext& c) {
             c.rig.detector.setArgon(false);
             c.did("argon gone");
             c.later(spell(c.random), [&c] {
                 c.rig.detector.setArgon(true);
                 c.did("argon back");
             });
         }},
        {"Air gone", Actor::Device, 0.5, [](DayContext& c) { return c.rig.detector.air(); },
         [](DayContext& c) {
             c.rig.detector.setAir(false);
             c.did("air gone");
             c.later(spell(c.random), [&c] {
                 c.rig.detector.setAir(true);
                 c.did("air back");
             });
         }},
        {"Detector silent", Actor::Device, 0.5,
         [](DayContext& c) { return c.rig.detectorAnswers(); },
         [](DayContext& c) {
             // The line goes silent before did() is called, so the health check inside it already
             // sees the outage and the run loses its claim to a sound detector.
             c.rig.setDetectorSilent(true);
             c.did("detector silent");
             c.later(spell(c.random), [&c] {
                 c.rig.setDetectorSilent(false);
                 c.did("detector answers again");
             });
         }},
        {"Detector garbage", Actor::Device, 0.5, always,
         [](DayContext& c) {
             c.did("detector sends garbage");
             // The length is given because the text begins with a zero byte: without it the string
             // would end there and nothing would be sent.
             c.rig.detector.sendRaw(std::string("\x00\xff,A0D\r\n12345,AZZ\r", 18));
         }},
        {"Detector split", Actor::Device, 0.5, always,
         [](DayContext& c) {
             const int piece = c.random.between(1, 8);
             c.did("detector line in pieces of " + std::to_string(piece));
             if (auto* port = dynamic_cast<SimSerialPort*>(&c.rig.form->port())) {
                 // The piece size lasts until this action comes again; no timer and no healing
                 // sets it back.
                 port->setPieceSize(static_cast<std::size_t>(piece));
             }
         }},
        {"Detector unplugged", Actor::Device, 0.4,
         [](DayContext& c) { return c.rig.detectorPlugged(); },
         [](DayContext& c) {
             c.rig.unplugDetector();
             c.did("detector unplugged");
             c.later(spell(c.random), [&c] {
                 c.rig.plugDetector();
                 c.did("detector plugged in");
             });
         }},
        {"Detector DSR drops", Actor::Device, 0.4,
         [](DayContext& c) { return c.rig.detectorAnswers(); },
         [](DayContext& c) {
             c.rig.setDsr(false);
             c.did("detector DSR low");
             c.later(spell(c.random), [&c] {
                 c.rig.setDsr(true);
                 c.did("detector DSR high");
             });
         }},
        // The controller.
        controllerFault("silent", Fault::Silent),
        controllerFault("exception replies", Fault::Exceptions),
        controllerFault("wrong address", Fault::WrongAddress),
        controllerFault("bad CRC", Fault::CorruptCrc),
        controllerFault("garbled line", Fault::Garbled),
        {"Controller noise", Actor::Device, 0.5, always,
         [](DayContext& c) {
             c.rig.setControllerNoise(true);
             c.did("controller noise");
             c.later(spell(c.random), [&c] {
                 // Noise spells may overlap, since the action applies at any time; the first timer
                 // to run out then ends the noise for both.
                 c.rig.setControllerNoise(false);
                 c.did("controller noise over");
             });
         }},
        {"Controller split", Actor::Device, 0.5, always,
         [](DayContext& c) {
             const int head = c.random.between(1, 6);
             // The second piece still ends within the 990 ms poll period the link allows, after
             // a late controller's delay and the frames' 17 ms on the line: later, the controller
             // is one the link rightly gives up on, and no rule could hold for it.
             const auto late = std::chrono::duration_cast<milliseconds>(c.faults.lateBy).count();
             // With a controller 800 ms late the room is 990 - 17 - 800 = 173 ms, so the gap is 5
             // to 173 ms; with no lateness it is 973 and the cap of 200 holds. The lateness must
             // not exceed 968 ms, or the range would be empty.
             const int room = static_cast<int>(990 - 17 - late);
             const Duration gap = c.random.millisecondsBetween(5, std::min(200, room));
             c.rig.controller.setSplitReplies(static_cast<std::size_t>(head), gap);
             c.did("controller replies split after " + std::to_string(head) + ", " +
                   std::to_string(std::chrono::duration_cast<milliseconds>(gap).count()) +
                   " ms apart");
             c.later(spell(c.random), [&c] {
                 c.rig.controller.setSplitReplies(0, {});
                 c.did("controller replies whole");
             });
         }},
        {"Heater stalls", Actor::Device, 0.4, always,
         [](DayContext& c) {
             // Capping the heater at the temperature it has now stops any further rise. The 1000.0
             // put back later is the value healEverything() uses too.
             c.rig.controller.setHeaterLimit(c.rig.controller.temperature());
             c.did("heater stalls");
             c.later(spell(c.random), [&c] {
                 c.rig.controller.setHeaterLimit(1000.0);
                 c.did("heater heats again");
             });
         }},
        {"Controller unplugged", Actor::Device, 0.4,
         [](DayContext& c) { return c.rig.controllerPlugged(); },
         [](DayContext& c) {
             // Unplugged first and reported second, so that noteHealth() stamps the outage at this
             // very moment and the heater checks can excuse a write missed because of it.
             c.rig.unplugController();
             c.did("controller unplugged");
             c.later(spell(c.random), [&c] {
                 c.rig.plugController();
                 c.did("controller plugged in");
             });
         }},
        {"Heating rate", Actor::Device, 0.5, always,
         [](DayContext& c) {
             const int rate = c.random.between(2, 40);
             c.did("heating rate " + std::to_string(rate));
             c.rig.controller.setHeatingRate(rate);
         }},
        {"Cooling rate", Actor::Device, 0.5, always,
         [](DayContext& c) {
             const int rate = c.random.between(2, 40);
             c.did("cooling rate " + std::to_string(rate));
             c.rig.controller.setCoolingRate(rate);
         }},
    };
    // These names must match the entries above letter for letter, or an action stays unwrapped
    // without a word. "Use Tesq" is left out because it is what brings the panel back into view.
    const std::set<std::string> onThePanel = {// the panel's popup menu
                                              "Open Comms", "Close Comms", "Read Setpoint",
                                              "Read Temperature", "Reset Parameters", "Tune SP1",
                                              "Tune SP2", "Clean", "Idle", "Abort",
                                              // its keys
                                              "SELECT", "UP", "DOWN"};
    for (DayAction& action : actions) {
        if (onThePanel.count(action.name)) action = inView(std::move(action));
    }
    return actions;
}

}  // namespace

// Reports and notes the request before the window is asked, because noteCloseRequest() judges the
// state as the operator found it, and closing may change that state. Only the text "Exit" goes by
// the menu; other texts close the window directly.
void requestClose(DayContext& c, const std::string& how) {
    c.did(how);
    c.checks.noteCloseRequest();
    if (how == "Exit") {
        c.rig.form->Exit1->trigger();
    } else {
        c.rig.form->close();
    }
}

// The one way for an action to be seen: the "box-repeated" rule looks for stimuli noted here, and
// the text decides whether a keypad-locked write may follow.
void DayContext::did(const std::string& what) {
    trace.add(rig.elapsed(), what);
    checks.noteStimulus(what);
}

const std::vector<DayAction>& dayActions() {
    // Built at the first call and kept to the program's end, so references to the table and to its
    // entries stay good.
    static const std::vector<DayAction> actions = makeActions();
    return actions;
}

const DayAction& dayAction(const std::string& name) {
    for (const DayAction& action : dayActions()) {
        if (action.name == name) return action;
    }
    throw std::logic_error("no day action " + name);
}

// Sets each fault off whether or not it was on. Timers of spells still running later set the same
// healthy values again, so they need no cancelling.
void healEverything(DayContext& context) {
    DayRig& rig = context.rig;
    rig.plugDetector();
    rig.plugController();
    rig.setDetectorSilent(false);
    rig.setDsr(true);
    for (const Fault fault : {Fault::Silent, Fault::Exceptions, Fault::WrongAddress,
                              Fault::CorruptCrc, Fault::Garbled}) {
        rig.setControllerFault(fault, false);
    }
    rig.setControllerNoise(false);
    rig.controller.setSplitReplies(0, {});
    rig.controller.setHeaterLimit(1000.0);
    rig.detector.setArgon(true);
    rig.detector.setAir(true);
    // The trap is taken out without noteTrapMoved(); a run still due is dropped by
    // checkRunStarts(), which finds no trap in.
    rig.detector.setTrapInserted(false);
    // Reported last, so the health check inside did() sees the instruments already well.
    context.did("everything healed, trap out");
}

}  // namespace kyrno::days
