// The front-panel menu's nine items: SELECT walks through them, UP and DOWN change the selected
// one within its limits and show its value at once.

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <iterator>

#include "Cal3300.h"
#include "IntervalTimer.h"
#include "SpeedButton.h"

namespace kyrno {

namespace {

// In SELECT order; each is the SELECT key's tag while it is selected.
enum MenuItem : int {
    kSetPoint1Item,
    kSetPoint2Item,
    kRampRateItem,
    kRampOnItem,
    kSoakTimeItem,
    kComItem,
    kAddressItem,
    kBaudItem,
    kDataItem,
};
constexpr std::array<const char*, kDataItem + 1> kMnemonics{"SP1", "SP2",  "SPRR", "SPRN", "TIME",
                                                            "COM", "ADDR", "BAUD", "DATA"};

constexpr TRampRate kHighestRampRate = 9995;
constexpr TTime kLongestSoak = 3600;
constexpr int kLastBaudRate = static_cast<int>(TBaudRate::br19200);
constexpr int kLastDataBits = static_cast<int>(TDataBits::O81);

// The next value of an enumeration that steps up to its last value and stays there.
int nextUpTo(int value, int last) {
    return value < last ? value + 1 : value;
}

// The value before, stopping at the first; one that names nothing steps down to the last.
int previousDownTo(int value, int last) {
    return value > 0 ? std::min(value, last + 1) - 1 : value;
}

std::string integerText(int value) {
    char text[16];
    std::snprintf(text, sizeof text, "%4d", value);
    return text;
}

// A port number as the list of ports holds it, in decimal; 0 for text that is none.
std::uint16_t portNumberOf(const std::string& text) {
    std::uint16_t number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    return error == std::errc() && end == text.data() + text.size() ? number : 0;
}

}  // namespace

void TCal3300::SelectClick() {
    if (FComPort->isOpen()) disarmTrigger(TrigCheck);
    releaseKey();
    AlternateCounter = 0;
    const int next = btnSelect->Tag + 1;
    btnSelect->Tag = next >= kSetPoint1Item && next <= kDataItem ? next : kSetPoint1Item;
    if (btnSelect->Tag == kSetPoint2Item && setPoint2 > setPoint1) setPoint2 = setPoint1;
    setCaption(kMnemonics[static_cast<std::size_t>(btnSelect->Tag)]);
    if (!AlternateTimer->enabled()) AlternateTimer->setEnabled(true);
}

// A set-point step may carry the value past its limit; the next step in the same direction
// sets it to the limit.
void TCal3300::StepUp() {
    if (!keysAct()) return;
    AlternateCounter = 0;
    switch (btnSelect->Tag) {
        case kSetPoint1Item: {
            const auto highest = static_cast<float>(MaxSP1);
            setPoint1 = setPoint1 >= highest ? highest : setPoint1 + setPointStep(setPoint1);
            break;
        }
        case kSetPoint2Item: {
            // Set point 2 never passes set point 1: the cool-down ends below the heating target.
            const float highest = std::min(static_cast<float>(MaxSP2), setPoint1);
            setPoint2 = setPoint2 >= highest
                            ? highest
                            : std::min(setPoint2 + setPointStep(setPoint2), setPoint1);
            break;
        }
        case kRampRateItem:
            if (FRampRate < kHighestRampRate) {
                setRampRate(static_cast<TRampRate>(FRampRate + rampRateStep()));
            }
            break;
        case kRampOnItem:
            setRampOn(true);
            break;
        case kSoakTimeItem:
            if (FSoakTime < kLongestSoak) setSoakTime(static_cast<TTime>(FSoakTime + 1));
            break;
        case kComItem:
            stepUpPort();
            break;
        case kAddressItem:
            setAddress(FAddress + 1);
            break;
        case kBaudItem:
            setBaudRate(
                static_cast<TBaudRate>(nextUpTo(static_cast<int>(FBaudRate), kLastBaudRate)));
            break;
        case kDataItem:
            setDataBits(
                static_cast<TDataBits>(nextUpTo(static_cast<int>(FDataBits), kLastDataBits)));
            break;
        default:
            return;
    }
    showText(menuValueText());
}

void TCal3300::StepDown() {
    if (!keysAct()) return;
    AlternateCounter = 0;
    switch (btnSelect->Tag) {
        case kSetPoint1Item: {
            const auto lowest = static_cast<float>(MinSP1);
            setPoint1 = setPoint1 <= lowest ? lowest : setPoint1 - setPointStep(setPoint1);
            break;
        }
        case kSetPoint2Item: {
            const auto lowest = static_cast<float>(MinSP2);
            setPoint2 = setPoint2 <= lowest ? lowest : setPoint2 - setPointStep(setPoint2);
            break;
        }
        case kRampRateItem:
            if (FRampRate > 0) setRampRate(static_cast<TRampRate>(FRampRate - rampRateStep()));
            break;
        case kRampOnItem:
            setRampOn(false);
            break;
        case kSoakTimeItem:
            if (FSoakTime > 0) setSoakTime(static_cast<TTime>(FSoakTime - 1));
            break;
        case kComItem:
            stepDownPort();
            break;
        case kAddressItem:
            setAddress(FAddress - 1);
            break;
        case kBaudItem:
            setBaudRate(
                static_cast<TBaudRate>(previousDownTo(static_cast<int>(FBaudRate), kLastBaudRate)));
            break;
        case kDataItem:
            setDataBits(
                static_cast<TDataBits>(previousDownTo(static_cast<int>(FDataBits), kLastDataBits)));
            break;
        default:
            return;
    }
    showText(menuValueText());
}

std::string TCal3300::menuValueText() const {
    switch (btnSelect->Tag) {
        case kSetPoint1Item:
            return degreesText(setPoint1);
        case kSetPoint2Item:
            return degreesText(setPoint2);
        case kRampRateItem:
            return integerText(FRampRate);
        case kRampOnItem:
            return FRampAsString;
        case kSoakTimeItem:
            return integerText(FSoakTime);
        case kComItem:
            return integerText(FComNumber);
        case kAddressItem:
            return integerText(FAddress);
        case kBaudItem:
            return integerText(FComPort->lineSettings().baud);
        case kDataItem:
            return " " + FDataBitsAsString;
        default:
            return {};
    }
}

// Single presses and the slow repeat step by a tenth; the fast repeat by more, the more so the
// hotter the set point.
float TCal3300::setPointStep(float degrees) const {
    if (!fastRepeat()) return 0.1f;
    if (degrees < 50.0f) return 0.5f;
    if (degrees < 250.0f) return 1.1f;
    return 2.1f;
}

// Used only within the rate's range: steps never take it below 0.
std::uint16_t TCal3300::rampRateStep() const {
    if (!fastRepeat() || FRampRate < 100) return 1;
    return FRampRate < 1000 ? 5 : 10;
}

// To the entry after the current port in the list; from no port to the first entry.
void TCal3300::stepUpPort() {
    const auto found = std::find(ComList.begin(), ComList.end(), std::to_string(FComNumber));
    if (found != ComList.end() && std::next(found) != ComList.end()) {
        setComNumber(portNumberOf(*std::next(found)));
    } else if (FComNumber == 0 && !ComList.empty()) {
        setComNumber(portNumberOf(ComList.front()));
    }
}

// To the entry before the current port, or before where it would stand in the list's text
// order when it is not listed.
void TCal3300::stepDownPort() {
    const std::string current = std::to_string(FComNumber);
    auto position = std::find(ComList.begin(), ComList.end(), current);
    if (position == ComList.end())
        position = std::lower_bound(ComList.begin(), ComList.end(), current);
    if (position != ComList.begin()) setComNumber(portNumberOf(*std::prev(position)));
}

}  // namespace kyrno
