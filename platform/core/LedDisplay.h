#pragma once

#include <QColor>
#include <QWidget>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kyrno {

// A seven-segment display of a few columns, as on an instrument's front panel: each column shows
// one character in lit segments over unlit ones, and a decimal point lights on the column before
// it, so "450.0" takes four columns. A text that needs more columns than the display has is drawn
// in narrower columns rather than cut off ("19200" in four columns). Characters that seven
// segments cannot show are left blank.
class LedDisplay : public QWidget {
    Q_OBJECT
public:
    // Segment bits: a top, b upper right, c lower right, d bottom, e lower left, f upper left,
    // g middle.
    enum Segment : std::uint8_t { A = 1, B = 2, C = 4, D = 8, E = 16, F = 32, G = 64 };

    struct Cell {
        std::uint8_t segments = 0;
        bool point = false;
        bool operator==(const Cell&) const = default;
    };

    // The longest text shown; a longer one shows its first kMaxCells columns.
    static constexpr std::size_t kMaxCells = 16;

    static std::uint8_t segmentsOf(char character);
    // The columns a text takes, a point or comma joining the column before it.
    static std::vector<Cell> layout(std::string_view text);

    LedDisplay(int columns, const QColor& litColor, const QColor& unlitColor,
               QWidget* parent = nullptr);

    void setText(const std::string& text);
    const std::string& text() const { return text_; }
    void setLitColor(const QColor& color);
    QColor litColor() const { return litColor_; }
    QColor unlitColor() const { return unlitColor_; }
    int columns() const { return columns_; }

signals:
    void textChanged(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int columns_;
    QColor litColor_;
    QColor unlitColor_;
    std::string text_;
    std::vector<Cell> cells_;
};

}  // namespace kyrno
