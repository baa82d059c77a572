#pragma once

#include <QToolButton>

namespace kyrno {

// A small flat key of a front panel, showing a glyph. Its tag is a number the owner keeps with
// the key (the selected item of a menu key, say).
class SpeedButton : public QToolButton {
    Q_OBJECT
public:
    explicit SpeedButton(QWidget* parent = nullptr);

    int Tag = 0;
};

}  // namespace kyrno
