#include "WindowPlaces.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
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
    if (!text) return;
    const std::optional<QRect> place = parse(*text, kept);
    if (!place || !onAScreen(*place)) return;
    window.move(place->topLeft());
    if (kept == Kept::PlaceAndSize) window.resize(place->size());
}

void save(IniFile& file, const char* key, const QWidget& window, Kept kept) {
    file.write(kSection, key, format(QRect(window.pos(), window.size()), kept));
}

}  // namespace kyrno::windowplaces
