#pragma once

#include <QPointer>
#include <QWidget>

#include "Dialogs.h"

namespace kyrno {

// The real modal dialogs: message boxes titled "Kyrno" with one "OK" button, and the
// port-selection dialog. Both run a nested event loop, so events keep being handled meanwhile.
class QtDialogs : public Dialogs {
public:
    // The window the dialogs belong to and are centred on; none makes them stand alone.
    void setParent(QWidget* parent) { parent_ = parent; }

    void showMessage(BoxKind kind, const std::string& text) override;
    std::optional<std::size_t> choosePort(const std::vector<PortChoice>& choices) override;

private:
    QPointer<QWidget> parent_;
};

}  // namespace kyrno
