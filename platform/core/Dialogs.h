#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "PortDirectory.h"

class QDialog;

namespace kyrno {

enum class BoxKind { Error, Warning, Information };

// What the port-selection dialog asks the operator.
struct PortQuestion {
    std::vector<PortChoice> choices;
    // Why the operator is asked (the configured port's problem); may be empty.
    std::string reason;
    // Why a choice cannot be opened now, empty when it can: a choice that cannot be opened is
    // explained at once and the dialog stays open.
    std::function<std::string(const PortChoice&)> problemWith;
};

// What a save-file dialog asks the operator.
struct SaveFileQuestion {
    std::string title;
    // The name offered, with or without a folder.
    std::string suggestedName;
    // The kinds of file offered, as "Text files (*.txt)".
    std::string filter;
};

// Modal dialogs. Each keeps dispatching events while it is up, as a modal box does.
class Dialogs {
public:
    virtual ~Dialogs() = default;

    // A message box with one "OK" button. The informative text, when there is one, says under
    // the message what the operator can do about it.
    virtual void showMessage(BoxKind kind, const std::string& text,
                             const std::string& informativeText) = 0;
    void showMessage(BoxKind kind, const std::string& text) { showMessage(kind, text, {}); }
    // The port-selection dialog: the index of the chosen entry, or none when declined.
    virtual std::optional<std::size_t> choosePort(const PortQuestion& question) = 0;
    // The save-file dialog: the path chosen, or none when declined.
    virtual std::optional<std::string> chooseSaveFile(const SaveFileQuestion& question) = 0;
    // Shows a dialog of the program's own modally and returns when it has closed.
    virtual void runModal(QDialog& dialog) = 0;
    // The program is ending: the open dialogs close (a port dialog as declined) and later ones
    // return at once, so nothing waits for a person who is not going to answer.
    virtual void abandon() = 0;

    // The default error report: an error that left a handler.
    void showDefaultError(const std::string& message) { showMessage(BoxKind::Error, message); }
};

}  // namespace kyrno
