/*
 * Checks how LedDisplay turns text into cells, each a set of segment bits and a point flag, and
 * how the widget reports and keeps what it is given. The layout tests call static functions and
 * need no widget. The last test builds a real one, so a QApplication must exist when it runs.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LedDisplay.h"

namespace kyrno {
namespace {

using Cell = LedDisplay::Cell;
constexpr std::uint8_t kAll = 0x7F;
// A zero is an eight without the bar G.
constexpr std::uint8_t kZero = kAll & ~LedDisplay::G;

// A decimal point lights on the column before it, so a temperature fits four columns; texts
// that need more columns keep them all.
TEST(LedDisplayLayout, APointJoinsTheColumnBeforeIt) {
    // A leading point, or a second one in a row, has no free column before it and gets a blank one
    // of its own. A comma counts as a point.
    const struct {
        const char* text;
        std::vector<Cell> cells;
    } cases[] = {
        {"450.0",
         {{LedDisplay::segmentsOf('4'), false},
          {LedDisplay::segmentsOf('5'), false},
          {kZero, true},
          {kZero, false}}},
        {" 40,0",
         {{0, false}, {LedDisplay::segmentsOf('4'), false}, {kZero, true}, {kZero, false}}},
        {".5", {{0, true}, {LedDisplay::segmentsOf('5'), false}}},
        {"8..", {{kAll, true}, {0, true}}},
        {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(LedDisplay::layout(c.text), c.cells) << c.text;
    EXPECT_EQ(LedDisplay::layout("19200").size(), 5u);
    EXPECT_EQ(LedDisplay::layout("6553.5").size(), 5u);
    // Longer text is cut at kMaxCells.
    EXPECT_EQ(LedDisplay::layout(std::string(100, '8')).size(), LedDisplay::kMaxCells);
}

TEST(LedDisplayLayout, ShowsTheControllersWordsAndBlanksWhatItCannotShow) {
    using S = LedDisplay::Segment;
    EXPECT_EQ(LedDisplay::segmentsOf('E'), S::A | S::D | S::E | S::F | S::G);
    EXPECT_EQ(LedDisplay::segmentsOf('r'), S::E | S::G);
    EXPECT_EQ(LedDisplay::segmentsOf('R'), LedDisplay::segmentsOf('r'));
    // Unlike R and r, the two cases of C have different shapes, so letters cannot all be folded to
    // one case.
    EXPECT_EQ(LedDisplay::segmentsOf('C'), S::A | S::D | S::E | S::F);
    EXPECT_EQ(LedDisplay::segmentsOf('c'), S::D | S::E | S::G);
    for (const char* word : {"ErrC", "ERR1", "LOCK", "UNLO", "LEV1", "PARK", "SPRN", "BAUD"}) {
        for (const Cell& cell : LedDisplay::layout(word)) EXPECT_NE(cell.segments, 0) << word;
    }
    EXPECT_EQ(LedDisplay::segmentsOf('%'), 0);
    // Where char is signed this is -1, which must not be used as a table index.
    EXPECT_EQ(LedDisplay::segmentsOf('\xFF'), 0);
}

TEST(LedDisplayWidget, TellsOfEachNewTextAndKeepsItsColours) {
    LedDisplay display(4, QColor(0, 255, 0), QColor(50, 52, 14));
    std::vector<std::string> seen;
    QObject::connect(&display, &LedDisplay::textChanged,
                     [&seen](const QString& text) { seen.push_back(text.toStdString()); });
    display.setText("LOCK");
    // The same text again sends no signal, so seen gets LOCK once.
    display.setText("LOCK");
    display.setText("450.0");
    EXPECT_EQ(seen, (std::vector<std::string>{"LOCK", "450.0"}));
    display.setLitColor(QColor(128, 128, 0));
    EXPECT_EQ(display.litColor(), QColor(128, 128, 0));
    EXPECT_EQ(display.unlitColor(), QColor(50, 52, 14));
    display.resize(68, 30);
    // grab() renders the widget without showing it, so the painting code runs here.
    EXPECT_FALSE(display.grab().isNull());
}

}  // namespace
}  // namespace kyrno
