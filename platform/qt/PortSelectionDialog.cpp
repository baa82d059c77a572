/*
 * Shows a port question as a list and closes as accepted only when the selected entry passes the
 * question's own check. OK and a double click both lead to accept(), which calls problemWith and
 * either closes the dialog or shows the answer below the list. A change of selection runs
 * updateOk, which clears that answer and sets the OK button to match. Rows are added in the order
 * of the choices, so a row number serves as an index into them; sorting the list would break this.
 */
#include "PortSelectionDialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace kyrno {

namespace {

QString entryText(const PortChoice& choice) {
    const QString number =
        choice.number > 0 ? QStringLiteral("COM%1").arg(choice.number) : QStringLiteral("new");
    QString text = QStringLiteral("%1   %2\n%3")
                       .arg(number, QString::fromStdString(choice.device),
                            QString::fromStdString(choice.description));
    if (!choice.note.empty()) text += QLatin1Char('\n') + QString::fromStdString(choice.note);
    return text;
}

}  // namespace

PortSelectionDialog::PortSelectionDialog(PortQuestion question, QWidget* parent)
    : QDialog(parent),
      question_(std::move(question)),
      list_(new QListWidget(this)),
      problem_(new QLabel(this)),
      buttons_(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this)) {
    setWindowTitle(QStringLiteral("Select a serial port"));
    const std::vector<PortChoice>& choices = question_.choices;
    QString promptText = choices.empty() ? QStringLiteral("No serial device is present.")
                                         : QStringLiteral("Choose the serial port to use:");
    if (!question_.reason.empty()) {
        promptText.prepend(QString::fromStdString(question_.reason) + QStringLiteral(".\n"));
    }
    auto* prompt = new QLabel(promptText, this);
    prompt->setObjectName(QStringLiteral("prompt"));
    prompt->setWordWrap(true);
    problem_->setObjectName(QStringLiteral("problem"));
    problem_->setWordWrap(true);
    problem_->setStyleSheet(QStringLiteral("color: #b00000;"));
    problem_->hide();
    list_->setObjectName(QStringLiteral("portList"));
    for (const PortChoice& choice : choices) {
        auto* item = new QListWidgetItem(entryText(choice), list_);
        // Without flags the row can be read but not selected, so chosenIndex never returns it.
        if (!choice.accessible) item->setFlags(Qt::NoItemFlags);
    }
    // Preselects the first row that can be chosen: if rows 0 and 1 are inaccessible and row 2 is
    // not, row 2 is selected.
    for (int row = 0; row < list_->count(); ++row) {
        if (list_->item(row)->flags() & Qt::ItemIsSelectable) {
            list_->setCurrentRow(row);
            break;
        }
    }

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(prompt);
    layout->addWidget(list_);
    layout->addWidget(problem_);
    layout->addWidget(buttons_);
    resize(480, 300);

    // QDialog::accept is virtual, so this connection and the double click below reach the override
    // and its check.
    connect(buttons_, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(list_, &QListWidget::itemSelectionChanged, this, &PortSelectionDialog::updateOk);
    connect(list_, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    // The preselection was made before the signals were connected, so the button's first state has
    // to be set by hand.
    updateOk();
}

std::optional<std::size_t> PortSelectionDialog::chosenIndex() const {
    const QList<QListWidgetItem*> selected = list_->selectedItems();
    if (selected.isEmpty()) return std::nullopt;
    return static_cast<std::size_t>(list_->row(selected.front()));
}

void PortSelectionDialog::accept() {
    const std::optional<std::size_t> chosen = chosenIndex();
    // A double click does not pass through the OK button, so the selection is checked here too.
    if (!chosen) return;
    const std::string problem =
        question_.problemWith ? question_.problemWith(question_.choices[*chosen]) : std::string();
    if (problem.empty()) {
        QDialog::accept();
        return;
    }
    // The dialog stays open; pressing OK again on the same entry repeats the check, which helps
    // once the device has been released.
    problem_->setText(QString::fromStdString(problem));
    problem_->show();
}

void PortSelectionDialog::updateOk() {
    problem_->hide();
    buttons_->button(QDialogButtonBox::Ok)->setEnabled(chosenIndex().has_value());
}

}  // namespace kyrno
