#include "SpinEdit.h"

#include <QLineEdit>
#include <algorithm>

namespace kyrno {

namespace {

// The digits a spin edit takes; more would only be cut down to the range anyway.
constexpr int kMaxDigits = 9;

}  // namespace

SpinEdit::SpinEdit(QWidget* parent) : QSpinBox(parent) {
    // The typed number is kept within the range as it is typed, so the value the program reads
    // is always a valid one; the text follows when editing ends.
    setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    setKeyboardTracking(true);
}

QValidator::State SpinEdit::validate(QString& input, int&) const {
    const QString text = input.trimmed();
    if (text.isEmpty()) return QValidator::Intermediate;
    if (text.size() > kMaxDigits) return QValidator::Invalid;
    const bool digits = std::all_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); });
    return digits ? QValidator::Acceptable : QValidator::Invalid;
}

int SpinEdit::valueFromText(const QString& text) const {
    bool ok = false;
    const int typed = text.trimmed().toInt(&ok);
    return ok ? std::clamp(typed, minimum(), maximum()) : value();
}

void SpinEdit::fixup(QString& input) const {
    input = textFromValue(valueFromText(input));
}

}  // namespace kyrno
