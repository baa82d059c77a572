/*
 * Turns text into seven-segment cells and paints them as slanted digits. A new text passes through
 * layout(), which looks up a segment mask per character and folds decimal points into the cell
 * before; the result is kept in cells_, so paintEvent() works from masks and never parses text.
 * The setters store a changed value and call update(), which leaves the drawing to a later paint
 * event. Drawing uses a fixed cell of 10 x 18 units, scaled to fit the widget.
 */
#include "LedDisplay.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <array>
#include <cctype>
#include <iterator>

namespace kyrno {

namespace {

constexpr std::uint8_t kA = LedDisplay::A, kB = LedDisplay::B, kC = LedDisplay::C,
                       kD = LedDisplay::D, kE = LedDisplay::E, kF = LedDisplay::F,
                       kG = LedDisplay::G;

// One row of the lookup table; segments is an OR of the Segment bits, so '7' is 1 | 2 | 4 = 7.
struct Glyph {
    char character;
    std::uint8_t segments;
};

// Upper-case letters stand for both cases unless a lower-case form is listed: "ErrC" and "ERR1"
// both read as the controller's own display writes them.
constexpr Glyph kGlyphs[] = {
    {'0', kA | kB | kC | kD | kE | kF},
    {'1', kB | kC},
    {'2', kA | kB | kD | kE | kG},
    {'3', kA | kB | kC | kD | kG},
    {'4', kB | kC | kF | kG},
    {'5', kA | kC | kD | kF | kG},
    {'6', kA | kC | kD | kE | kF | kG},
    {'7', kA | kB | kC},
    {'8', kA | kB | kC | kD | kE | kF | kG},
    {'9', kA | kB | kC | kD | kF | kG},
    {'A', kA | kB | kC | kE | kF | kG},
    {'B', kC | kD | kE | kF | kG},
    {'C', kA | kD | kE | kF},
    {'c', kD | kE | kG},
    {'D', kB | kC | kD | kE | kG},
    {'E', kA | kD | kE | kF | kG},
    {'F', kA | kE | kF | kG},
    {'G', kA | kC | kD | kE | kF},
    {'H', kB | kC | kE | kF | kG},
    {'h', kC | kE | kF | kG},
    {'I', kE | kF},
    {'i', kC},
    {'J', kB | kC | kD | kE},
    {'K', kA | kC | kE | kF | kG},
    {'L', kD | kE | kF},
    {'M', kA | kB | kC | kE | kF},
    {'N', kA | kB | kC | kE | kF},
    {'n', kC | kE | kG},
    {'O', kA | kB | kC | kD | kE | kF},
    {'o', kC | kD | kE | kG},
    {'P', kA | kB | kE | kF | kG},
    {'Q', kA | kB | kC | kF | kG},
    {'R', kE | kG},
    {'S', kA | kC | kD | kF | kG},
    {'T', kD | kE | kF | kG},
    {'U', kB | kC | kD | kE | kF},
    {'u', kC | kD | kE},
    {'V', kB | kC | kD | kE | kF},
    {'v', kC | kD | kE},
    {'W', kB | kC | kD | kE | kF},
    {'X', kB | kC | kE | kF | kG},
    {'Y', kB | kC | kD | kF | kG},
    {'Z', kA | kB | kD | kE | kG},
    {'-', kG},
    {'_', kD},
    {'=', kD | kG},
    {' ', 0},
};

// Case-sensitive search. The pointer refers into the static table, so it stays valid; null means
// the character is not listed.
const Glyph* findGlyph(char character) {
    const auto found =
        std::find_if(std::begin(kGlyphs), std::end(kGlyphs),
                     [character](const Glyph& g) { return g.character == character; });
    return found == std::end(kGlyphs) ? nullptr : &*found;
}

// A segment as a long hexagon from one end to the other, in a cell of 10 x 18 units.
QPainterPath segmentPath(QPointF from, QPointF to, qreal thickness) {
    // The lower bound of 1.0 keeps two equal ends from dividing by zero. From (0,0) to (6,0) with
    // thickness 2 the corners are (0,0), (1,1), (5,1), (6,0), (5,-1) and (1,-1).
    const QPointF along = (to - from) / std::max(QLineF(from, to).length(), 1.0);
    const QPointF across(-along.y(), along.x());
    const qreal half = thickness / 2;
    QPainterPath path;
    path.moveTo(from);
    path.lineTo(from + along * half + across * half);
    path.lineTo(to - along * half + across * half);
    path.lineTo(to);
    path.lineTo(to - along * half - across * half);
    path.lineTo(from + along * half - across * half);
    path.closeSubpath();
    return path;
}

constexpr qreal kCellWidth = 10;
constexpr qreal kCellHeight = 18;

}  // namespace

// The exact character is tried first so that a listed lower-case form wins: 'c' has its own shape,
// while 'e' is not listed and falls back to 'E'. An unknown character gives 0, a blank that still
// takes a column.
std::uint8_t LedDisplay::segmentsOf(char character) {
    if (const Glyph* exact = findGlyph(character)) return exact->segments;
    // std::toupper needs a value in the unsigned char range; a plain char may be negative.
    const auto upper = static_cast<char>(std::toupper(static_cast<unsigned char>(character)));
    if (const Glyph* glyph = findGlyph(upper)) return glyph->segments;
    return 0;
}

std::vector<LedDisplay::Cell> LedDisplay::layout(std::string_view text) {
    std::vector<Cell> cells;
    for (const char character : text) {
        const bool point = character == '.' || character == ',';
        // A cell holds one point, so a second in a row opens a blank cell: "1..2" takes three
        // cells and ".5" takes two. Testing this before the length limit lets a point after the
        // sixteenth character still join its cell.
        if (point && !cells.empty() && !cells.back().point) {
            cells.back().point = true;
            continue;
        }
        if (cells.size() == kMaxCells) break;
        cells.push_back(point ? Cell{0, true} : Cell{segmentsOf(character), false});
    }
    return cells;
}

// At least one column is kept, so paintEvent() never divides the width by zero when the text is
// empty.
LedDisplay::LedDisplay(int columns, const QColor& litColor, const QColor& unlitColor,
                       QWidget* parent)
    : QWidget(parent),
      columns_(std::max(columns, 1)),
      litColor_(litColor),
      unlitColor_(unlitColor) {}

// The cells are rebuilt before the signal goes out, so a slot that reads text() finds the new
// value. Setting the same text again neither repaints nor signals.
void LedDisplay::setText(const std::string& text) {
    if (text == text_) return;
    text_ = text;
    cells_ = layout(text_);
    update();
    emit textChanged(QString::fromStdString(text_));
}

void LedDisplay::setLitColor(const QColor& color) {
    if (color == litColor_) return;
    litColor_ = color;
    update();
}

void LedDisplay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), Qt::black);
    painter.setPen(Qt::NoPen);

    const std::size_t count =
        std::max<std::size_t>(static_cast<std::size_t>(columns_), cells_.size());
    const qreal cellWidth = width() / static_cast<qreal>(count);
    // The extra 1 and 4 units leave a margin around the cell. At 220 x 88 pixels with four
    // columns, cellWidth is 55 and scale is min(55 / 11, 88 / 22) = 4.
    const qreal scale = std::min(cellWidth / (kCellWidth + 1), height() / (kCellHeight + 4));
    const qreal thickness = 2;
    // Corners of the digit, slanted to the right as on a real display.
    const qreal left = 1.5, right = 7.5, top = 1, middle = 9, bottom = 17, slant = 0.08;
    // Shifts a point right by its height above the cell's bottom edge: 1.36 units at the top, 0.08
    // at the bottom.
    const auto at = [&](qreal x, qreal y) { return QPointF(x + (kCellHeight - y) * slant, y); };
    // The order must follow the Segment bits, A to G, because the loop below uses the array index
    // as the bit number.
    const std::array<QPainterPath, 7> segments{
        segmentPath(at(left, top), at(right, top), thickness),
        segmentPath(at(right, top), at(right, middle), thickness),
        segmentPath(at(right, middle), at(right, bottom), thickness),
        segmentPath(at(left, bottom), at(right, bottom), thickness),
        segmentPath(at(left, middle), at(left, bottom), thickness),
        segmentPath(at(left, top), at(left, middle), thickness),
        segmentPath(at(left, middle), at(right, middle), thickness),
    };

    for (std::size_t column = 0; column < count; ++column) {
        // Columns past the end of the text get an empty cell, so they show unlit segments and the
        // text stays left-aligned.
        const Cell cell = column < cells_.size() ? cells_[column] : Cell{};
        painter.save();
        painter.translate(column * cellWidth + (cellWidth - kCellWidth * scale) / 2,
                          (height() - kCellHeight * scale) / 2);
        painter.scale(scale, scale);
        for (std::size_t bit = 0; bit < segments.size(); ++bit) {
            const bool lit = (cell.segments & (1u << bit)) != 0;
            painter.fillPath(segments[bit], lit ? litColor_ : unlitColor_);
        }
        painter.setBrush(cell.point ? litColor_ : unlitColor_);
        painter.drawEllipse(QPointF(right + 1.6, bottom), 1.1, 1.1);
        painter.restore();
    }
}

}  // namespace kyrno
