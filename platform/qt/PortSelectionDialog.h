#pragma once

#include <QDialog>
#include <optional>

#include "Dialogs.h"

class QDialogButtonBox;
class QLabel;
class QListWidget;

namespace kyrno {

// Lets the operator choose one of the present serial devices. It says why it asks, marks devices
// that another program holds, and lists devices this user may not open with the reason but
// without letting them be chosen; with nothing to choose, OK stays disabled. A choice that
// cannot be opened is explained at once, and the dialog stays open for another.
class PortSelectionDialog : public QDialog {
    Q_OBJECT
public:
    explicit PortSelectionDialog(PortQuestion question, QWidget* parent = nullptr);

    // The index in the choices of the selected entry, if one is selected.
    std::optional<std::size_t> chosenIndex() const;

    void accept() override;

private:
    void updateOk();

    PortQuestion question_;
    QListWidget* list_;
    QLabel* problem_;
    QDialogButtonBox* buttons_;
};

}  // namespace kyrno
