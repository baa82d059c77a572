#pragma once

#include <QLabel>
#include <QPlainTextEdit>
#include <QWidget>
#include <functional>

namespace kyrno {

// A label that reports clicks and mouse moves, for a link.
class LinkLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

    void onClick(std::function<void()> handler) { click_ = std::move(handler); }
    void onMouseMove(std::function<void()> handler) { move_ = std::move(handler); }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    std::function<void()> click_;
    std::function<void()> move_;
};

// A multi-line text whose text keeps a margin from its edges.
class MarginMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    using QPlainTextEdit::QPlainTextEdit;

    void setTextMargins(const QMargins& margins) { setViewportMargins(margins); }
};

// A sunken line along the top edge of its area: a separator.
class TopLineBevel : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace kyrno
