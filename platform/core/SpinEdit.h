#pragma once

#include <QSpinBox>

namespace kyrno {

// A spin edit that takes whatever number is typed into it and keeps it within its range, as an
// instrument panel's spin edit does: typing 99 where 64 is the most gives 64, typing 0 where 1 is
// the least gives 1. (A plain spin box refuses such keystrokes instead.)
class SpinEdit : public QSpinBox {
    Q_OBJECT
public:
    explicit SpinEdit(QWidget* parent = nullptr);

protected:
    QValidator::State validate(QString& input, int& position) const override;
    int valueFromText(const QString& text) const override;
    void fixup(QString& input) const override;
};

}  // namespace kyrno
