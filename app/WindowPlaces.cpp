#include "WindowPlaces.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <vector>

#include "IniFile.h"
#include "SettingsValues.h"

namespace kyrno::windowplaces {

namespace {

std::vector<std::string_view> split(std::string_view text) {
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const std::size_t comma = text.find(',', start);
        parts.push_back(text.substr(start, comma - start));
        if (comma == std::string_view::npos) return parts;
        start = comma + 1;
    }
}

// A window's title bar must be on a screen for the operator to take hold of it: its top-left
// corner, a little inside, on some screen's available area.
bool onAScreen(const QRect& place) {
    const QPoint grip = place.topLeft() + QPoint(20, 10);
    for (const QScreen* screen : QGuiApplication::screens()) {
        if (screen->availableGeometry().contains(grip)) return true;
    }
    return false;
}

// The screen a window opens on: the one under its title bar, else the one it was given, else the
// first.
QScreen* screenOf(const QWidget& window) {
    const QPoint grip = window.pos() + QPoint(20, 10);
    if (QScreen* under = QGuiApplication::screenAt(grip)) return under;
    return window.screen() ? window.screen() : QGuiApplication::primaryScreen();
}

// Keeps a window where it was left, frame and all, and inside the screen it opens on, once its
// frame is known: as it is first shown, or, where the window manager frames it only after that,
// as the frame comes. Then it goes, so the operator moves the window at will.
class Keeper : public QObject {
public:
    Keeper(QWidget& window, std::optional<QPoint> place)
        : QObject(&window), window_(window), place_(place) {
        window.installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != &window_) return false;
        if (event->type() == QEvent::Show) {
            keepInside();
        } else if (event->type() == QEvent::Move && waitingForFrame_ && framed()) {
            // A place given before the window had a frame may have been taken for its inside's.
            if (place_ && window_.pos() != *place_) window_.move(*place_);
            keepInside();
        } else {
            return false;
        }
        waitingForFrame_ = !framed();
        if (!waitingForFrame_) {
            window_.removeEventFilter(this);
            deleteLater();
        }
        return false;
    }

private:
    bool framed() const { return window_.frameGeometry().size() != window_.size(); }

    // While the window is shown the first time, its frame's geometry may not stand where the
    // frame will yet: pos() does, and the frame's size is known.
    void keepInside() {
        QScreen* screen = screenOf(window_);
        if (screen == nullptr) return;
        const QRect area = screen->availableGeometry();
        // One bigger than the screen keeps its size, its top left corner in the screen's.
        const QRect outer(window_.pos(), window_.frameGeometry().size());
        const QPoint inside(std::clamp(outer.left(), area.left(),
                                       std::max(area.left(), area.right() + 1 - outer.width())),
                            std::clamp(outer.top(), area.top(),
                                       std::max(area.top(), area.bottom() + 1 - outer.height())));
        if (inside != outer.topLeft()) window_.move(inside);
    }

    QWidget& window_;
    std::optional<QPoint> place_;
    bool waitingForFrame_ = false;
};

}  // namespace

std::string format(const QRect& place, Kept kept) {
    std::string text =
        settings::formatInteger(place.x()) + "," + settings::formatInteger(place.y());
    if (kept == Kept::PlaceAndSize) {
        text += "," + settings::formatInteger(place.width()) + "," +
                settings::formatInteger(place.height());
    }
    return text;
}

std::optional<QRect> parse(std::string_view text, Kept kept) {
    const std::vector<std::string_view> parts = split(text);
    if (parts.size() != (kept == Kept::PlaceAndSize ? 4u : 2u)) return std::nullopt;
    std::vector<int> numbers;
    for (const std::string_view part : parts) {
        const std::optional<std::int32_t> number = settings::parseInteger(part);
        if (!number) return std::nullopt;
        numbers.push_back(*number);
    }
    if (kept == Kept::Place) return QRect(numbers[0], numbers[1], 1, 1);
    if (numbers[2] <= 0 || numbers[3] <= 0) return std::nullopt;
    return QRect(numbers[0], numbers[1], numbers[2], numbers[3]);
}

void restore(const IniFile& file, const char* key, QWidget& window, Kept kept) {
    const std::optional<std::string> text = file.read(kSection, key);
    std::optional<QRect> place = text ? parse(*text, kept) : std::nullopt;
    if (place && !onAScreen(*place)) place.reset();
    if (place) {
        // A window's position is its frame's: pos() gives it, move() takes it.
        window.move(place->topLeft());
        if (kept == Kept::PlaceAndSize) window.resize(place->size());
    }
    new Keeper(window, place ? std::optional(place->topLeft()) : std::nullopt);
}

void save(IniFile& file, const char* key, const QWidget& window, Kept kept) {
    file.write(kSection, key, format(QRect(window.pos(), window.size()), kept));
}

}  // namespace kyrno::windowplaces
