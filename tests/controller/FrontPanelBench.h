#pragma once

#include <QCoreApplication>
#include <QMouseEvent>
#include <stdexcept>
#include <string>
#include <vector>

#include "ControllerBench.h"
#include "SpeedButton.h"

namespace kyrno::testing {

// The controller's front panel under an operator's finger: its keys pressed and released with
// the mouse, held over virtual time.
class FrontPanelBench : public ControllerBench {
protected:
    // Menu items in SELECT order.
    enum Item { SP1, SP2, SPRR, SPRN, TIME, COM, ADDR, BAUD, DATA };

    static SpeedButton& key(const TCal3300& panel, const char* name) {
        auto* found = panel.findChild<SpeedButton*>(name);
        if (found == nullptr) throw std::logic_error(std::string("no key ") + name);
        return *found;
    }
    SpeedButton& select() const { return key(*cal, "btnSelect"); }
    SpeedButton& up() const { return key(*cal, "btnUp"); }
    SpeedButton& down() const { return key(*cal, "btnDown"); }

    static void mouse(SpeedButton& button, QEvent::Type type, Qt::MouseButton which) {
        const QPointF centre(button.width() / 2.0, button.height() / 2.0);
        const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? which : Qt::NoButton;
        QMouseEvent event(type, centre, button.mapToGlobal(centre), which, held, Qt::NoModifier);
        QCoreApplication::sendEvent(&button, &event);
    }
    static void press(SpeedButton& button, Qt::MouseButton which = Qt::LeftButton) {
        mouse(button, QEvent::MouseButtonPress, which);
    }
    static void release(SpeedButton& button, Qt::MouseButton which = Qt::LeftButton) {
        mouse(button, QEvent::MouseButtonRelease, which);
    }
    static void click(SpeedButton& button) {
        press(button);
        release(button);
    }
    void hold(SpeedButton& button, Duration length) {
        press(button);
        runtime.waitFor(length);
        release(button);
    }
    // The texts the display showed after the first `mark` of them: unlike a time, a mark
    // leaves out what was shown at the same virtual moment before it.
    std::vector<std::string> textsAfter(std::size_t mark) const {
        std::vector<std::string> shown;
        for (std::size_t i = mark; i < texts.size(); ++i) shown.push_back(texts[i].what);
        return shown;
    }
    // SELECT pressed until the item is selected, from a closed menu.
    static void openOn(TCal3300& panel, Item item) {
        for (int i = 0; i <= item; ++i) click(key(panel, "btnSelect"));
    }
    void openOn(Item item) { openOn(*cal, item); }
};

}  // namespace kyrno::testing
