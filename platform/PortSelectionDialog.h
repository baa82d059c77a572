#pragma once

#include <QDialog>
#include <optional>
#include <vector>

#include "PortDirectory.h"

class QDialogButtonBox;
class QListWidget;

namespace kyrno {

// Lets the operator choose one of the present serial devices. Devices this user may not open
// are listed with the reason but cannot be chosen; with nothing to choose, OK stays disabled.
class PortSelectionDialog : public QDialog {
    Q_OBJECT
public:
    explicit PortSelectionDialog(const std::vector<PortChoice>& choices, QWidget* parent = nullptr);

    // The index in the choices of the selected entry, if one is selected.
    std::optional<std::size_t> chosenIndex() const;

private:
    void updateOk();

    QListWidget* list_;
    QDialogButtonBox* buttons_;
};

}  // namespace kyrno
