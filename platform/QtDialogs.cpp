/*
 * Shows Qt modal boxes over parent_ and turns their outcome into plain return values, blocking the
 * caller until the operator closes them.
 */
#include "QtDialogs.h"

#include <QMessageBox>

#include "PortSelectionDialog.h"

namespace kyrno {

void QtDialogs::showMessage(BoxKind kind, const std::string& text) {
    const QMessageBox::Icon icon = kind == BoxKind::Error     ? QMessageBox::Critical
                                   : kind == BoxKind::Warning ? QMessageBox::Warning
                                                              : QMessageBox::Information;
    QMessageBox box(icon, QStringLiteral("Kyrno"), QString::fromStdString(text), QMessageBox::Ok,
                    parent_);
    box.exec();
}

std::optional<std::size_t> QtDialogs::choosePort(const std::vector<PortChoice>& choices) {
    PortSelectionDialog dialog(choices, parent_);
    // Closing or cancelling counts as declining; the index must be read while the dialog object
    // still exists.
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.chosenIndex();
}

}  // namespace kyrno
