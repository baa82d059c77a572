#pragma once

#include <QColor>
#include <QWidget>

namespace kyrno {

// A two-state lamp: one colour when lit, another when unlit; its hint names what it shows.
class StatusLight : public QWidget {
    Q_OBJECT
public:
    StatusLight(const QColor& litColor, const QColor& unlitColor, QWidget* parent = nullptr);

    void setLit(bool lit);
    bool lit() const { return lit_; }
    QColor color() const { return lit_ ? litColor_ : unlitColor_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor litColor_;
    QColor unlitColor_;
    bool lit_ = false;
};

}  // namespace kyrno
