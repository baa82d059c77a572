#pragma once

#include <optional>
#include <string>
#include <vector>

#include "PortDirectory.h"

namespace kyrno {

enum class BoxKind { Error, Warning, Information };

// Modal dialogs. Each keeps dispatching events while it is up, as a modal box does.
class Dialogs {
public:
    virtual ~Dialogs() = default;

    // A message box with one "OK" button.
    virtual void showMessage(BoxKind kind, const std::string& text) = 0;
    // The port-selection dialog: the index of the chosen entry, or none when declined.
    virtual std::optional<std::size_t> choosePort(const std::vector<PortChoice>& choices) = 0;

    // The default error report: an error that left a handler.
    void showDefaultError(const std::string& message) { showMessage(BoxKind::Error, message); }
};

}  // namespace kyrno
