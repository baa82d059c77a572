// Where the windows come back, on two screens side by side: 1600 x 1000 on the left, 1280 x 1024
// on the right (tests/app/two-screens.json). Each window has a frame of 2 pixels all round, so a
// place taken for the frame's on saving and for the inside's on restoring would show.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QWidget>
#include <optional>
#include <string>

#include "IniFile.h"
#include "WindowPlaces.h"

namespace kyrno::testing {
namespace {

using windowplaces::Kept;

// A window as the program makes one: of its default size and place, then put where the file
// says, then shown.
struct Opened {
    explicit Opened(const IniFile& file, const char* key, Kept kept, QPoint place = {60, 50},
                    QSize size = {400, 300}) {
        window.resize(size);
        window.move(place);
        windowplaces::restore(file, key, window, kept);
        window.show();
        QCoreApplication::processEvents();
    }
    QRect frame() const { return window.frameGeometry(); }

    QWidget window{nullptr, Qt::Window};
};

class WindowPlaces : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(QGuiApplication::screens().size(), 2); }
    IniFile fileWith(const std::string& windows) {
        IniFile file(folder.filePath("config.ini").toStdString());
        file.write(windowplaces::kSection, "Window", windows);
        return file;
    }

    QTemporaryDir folder;
};

// Ten starts, each saving where the last one restored: the window never moves.
TEST_F(WindowPlaces, TenRestartsLandOnTheSamePlace) {
    struct Case {
        const char* kept;
        Kept how;
        QPoint place;
    };
    const Case cases[] = {
        {"800,300", Kept::Place, {800, 300}},
        {"0,0,500,300", Kept::PlaceAndSize, {0, 0}},
        {"1700,100,600,400", Kept::PlaceAndSize, {1700, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kept);
        IniFile file = fileWith(c.kept);
        for (int start = 0; start < 10; ++start) {
            Opened opened(file, "Window", c.how);
            ASSERT_NE(opened.frame(), opened.window.geometry()) << "no frame to tell apart";
            EXPECT_EQ(opened.frame().topLeft(), c.place) << "start " << start;
            windowplaces::save(file, "Window", opened.window, c.how);
            EXPECT_EQ(file.read(windowplaces::kSection, "Window"), c.kept) << "start " << start;
        }
    }
}

// Whether a place was kept or not, a window opens with its frame inside the screen under its
// title bar; one too big for it keeps its size, at the screen's corner.
TEST_F(WindowPlaces, EveryWindowOpensInsideItsScreen) {
    struct Case {
        const char* name;
        std::optional<std::string> kept;
        QPoint defaultPlace;
        QSize defaultSize;
        QRect frame;
    };
    const Case cases[] = {
        {"the monitor's first place, past the bottom",
         std::nullopt,
         {100, 495},
         {1140, 520},
         {100, 476, 1144, 524}},
        {"past the right screen's corner",
         "2700,900,1140,520",
         {60, 50},
         {400, 300},
         {1736, 500, 1144, 524}},
        {"bigger than its screen, at its corner",
         "10,10,2000,1200",
         {60, 50},
         {400, 300},
         {0, 0, 2004, 1204}},
        {"at the top edge", "0,0,500,300", {60, 50}, {400, 300}, {0, 0, 504, 304}},
        {"where no screen is", "-3000,60,500,300", {60, 50}, {400, 300}, {60, 50, 404, 304}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const IniFile file = fileWith(c.kept.value_or("none"));
        const Opened opened(file, c.kept ? "Window" : "Unkept", Kept::PlaceAndSize, c.defaultPlace,
                            c.defaultSize);
        EXPECT_EQ(opened.frame(), c.frame);
        const QScreen* screen = QGuiApplication::screenAt(opened.frame().topLeft());
        ASSERT_NE(screen, nullptr);
        const QRect area = screen->availableGeometry();
        EXPECT_TRUE(area.contains(opened.frame()) || area.topLeft() == opened.frame().topLeft());
    }
}

// A window moved by the operator after it opened stays where it was put.
TEST_F(WindowPlaces, TheOperatorMovesAnOpenWindowAtWill) {
    const IniFile file = fileWith("100,100,500,300");
    Opened opened(file, "Window", Kept::PlaceAndSize);
    opened.window.move(1400, 900);
    opened.window.hide();
    opened.window.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(opened.frame().topLeft(), QPoint(1400, 900));
}

}  // namespace
}  // namespace kyrno::testing
