#pragma once

#include <QRect>
#include <optional>
#include <string>
#include <string_view>

class QWidget;

namespace kyrno {

class IniFile;

// Where the operator left the windows, kept in config.ini's section "Windows": the main window's
// place ("Main=x,y": its size follows its own rule), the chart's and the monitor's with their
// sizes ("TemperatureChart=x,y,width,height"). The place is the frame's top left, saved and
// restored as such, the size the window's inside. A place comes back only on a screen that exists
// now: a window is never put where no screen shows it (a monitor since unplugged); and as it is
// first shown, every window is moved inside the screen it opens on, its frame included (one
// bigger than the screen to the screen's top left corner).
namespace windowplaces {

inline constexpr const char* kSection = "Windows";

enum class Kept { Place, PlaceAndSize };

std::string format(const QRect& place, Kept kept);
// None for a text that is not the kept numbers, or a size that is not positive.
std::optional<QRect> parse(std::string_view text, Kept kept);

// Puts the window where the file says, when a screen shows that place; leaves it otherwise. Either
// way, the window is kept inside its screen when it is first shown: call before that.
void restore(const IniFile& file, const char* key, QWidget& window, Kept kept);
void save(IniFile& file, const char* key, const QWidget& window, Kept kept);

}  // namespace windowplaces
}  // namespace kyrno
