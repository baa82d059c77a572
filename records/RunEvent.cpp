/*
 * Turns events into the words the record uses and back again, both through one table whose order
 * is checked at compile time, so that one direction is a plain index and the other a search.
 */
#include "RunEvent.h"

#include <array>
#include <utility>

namespace kyrno {

namespace {

constexpr std::array<std::pair<RunEvent, std::string_view>, 13> kTexts = {{
    {RunEvent::Open, "open"},
    {RunEvent::Ready, "ready"},
    {RunEvent::Close, "close"},
    {RunEvent::RunStart, "run start"},
    {RunEvent::Temperature, "temperature"},
    {RunEvent::SoakStart, "soak start"},
    {RunEvent::SoakEnd, "soak end"},
    {RunEvent::TuneEnd, "tune end"},
    {RunEvent::TemperatureDown, "temperature down"},
    {RunEvent::EndOfAnalysis, "end of analysis"},
    {RunEvent::Abort, "abort"},
    {RunEvent::Error, "error"},
    {RunEvent::RunEnd, "run end"},
}};

// The table is in the enum's order, so an event finds its text at its own place.
constexpr bool inOrder() {
    for (std::size_t index = 0; index < kTexts.size(); ++index) {
        if (static_cast<std::size_t>(kTexts[index].first) != index) return false;
    }
    return true;
}
// The count is taken from RunEnd (12 + 1 = 13 rows), so RunEnd has to stay the enum's last value
// for a missing row to stop the build.
static_assert(inOrder() && kTexts.size() == static_cast<std::size_t>(RunEvent::RunEnd) + 1);

}  // namespace

std::string_view eventText(RunEvent event) {
    return kTexts[static_cast<std::size_t>(event)].second;
}

// Matches the whole text exactly, case included: "Run Start" or "run start " gives none.
std::optional<RunEvent> eventOf(std::string_view text) {
    for (const auto& [event, spelt] : kTexts) {
        if (spelt == text) return event;
    }
    return std::nullopt;
}

}  // namespace kyrno
