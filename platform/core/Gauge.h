#pragma once

#include <QColor>
#include <QWidget>

namespace kyrno {

// A thin progress bar from 0 to 100 per cent, without text: how far a long operation has come.
class Gauge : public QWidget {
    Q_OBJECT
public:
    Gauge(const QColor& barColor, const QColor& backgroundColor, QWidget* parent = nullptr);

    // Values outside 0..100 are limited to it.
    void setProgress(int percent);
    int progress() const { return progress_; }

signals:
    void progressChanged(int percent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor barColor_;
    QColor backgroundColor_;
    int progress_ = 0;
};

}  // namespace kyrno
