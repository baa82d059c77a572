#pragma once

#include <QColor>
#include <QWidget>

namespace kyrno {

// A small panel filled with one colour and a thin sunken edge: the link LEDs.
class ColorPanel : public QWidget {
    Q_OBJECT
public:
    explicit ColorPanel(QWidget* parent = nullptr);

    void setColor(const QColor& color);
    QColor color() const { return color_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor color_;
};

}  // namespace kyrno
