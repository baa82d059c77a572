#pragma once

#include <QDialog>
#include <QPointer>
#include <QWidget>
#include <vector>

#include "Dialogs.h"

namespace kyrno {

// The real modal dialogs: message boxes titled "Kyrno" with one "OK" button, the port-selection
// dialog and the save-file dialog. Each runs a nested event loop, so events keep being handled
// meanwhile.
class QtDialogs : public Dialogs {
public:
    // The window the dialogs belong to and are centred on; none makes them stand alone.
    void setParent(QWidget* parent) { parent_ = parent; }

    using Dialogs::showMessage;
    void showMessage(BoxKind kind, const std::string& text,
                     const std::string& informativeText) override;
    std::optional<std::size_t> choosePort(const PortQuestion& question) override;
    std::optional<std::string> chooseSaveFile(const SaveFileQuestion& question) override;
    void runModal(QDialog& dialog) override;
    // Messages that come after this go to standard error instead of a box.
    void abandon() override;

private:
    // Runs the dialog modally unless the program is ending; false when it did not run to the
    // end of its own accord.
    bool run(QDialog& dialog);

    QPointer<QWidget> parent_;
    std::vector<QPointer<QDialog>> open_;
    bool abandoned_ = false;
};

}  // namespace kyrno
