/*
 * Runs the controller component against a simulated line and turns what happens into lists that
 * tests can compare. The constructor wires the component's callbacks and widget signals to those
 * lists, each entry stamped with virtual time. Tests then issue commands and advance time through
 * the run functions, since nothing moves on by itself. Afterwards the query functions filter the
 * lists, or the hub's log of writes, from a given moment on.
 */
#include "ControllerBench.h"

#include <algorithm>

#include "Gauge.h"
#include "LedDisplay.h"
#include "SpeedButton.h"

namespace kyrno::testing {

namespace {

// Indexed by the ordinal of TErrors, so the order here must follow that enumeration.
const char* const kErrorNames[] = {"Error1", "Error2", "Error3", "Error4",
                                   "Error5", "ErrorC", "ErrorH"};

// Turns a request into short text: 01 06 00 7F 11 94 B5 ED has number 0x007F and data 0x1194,
// giving "127=4500". A frame of another length or function is shown in hex after a question mark.
std::string describeFrame(const std::string& bytes) {
    if (bytes.size() != modbus::kRequestSize) return "?" + modbus::DisplayAsHex(bytes);
    const auto byte = [&bytes](std::size_t i) {
        // Going through uint8_t keeps a byte such as 0x94 from being sign-extended where char is
        // signed.
        return static_cast<unsigned>(static_cast<std::uint8_t>(bytes[i]));
    };
    const unsigned number = byte(2) << 8 | byte(3);
    const unsigned data = byte(4) << 8 | byte(5);
    switch (byte(1)) {
        case modbus::kReadHoldingRegisters:
            return "R" + std::to_string(number);
        case modbus::kWriteSingleRegister:
            return std::to_string(number) + "=" + std::to_string(data);
        case modbus::kWriteSingleCoil:
            return "C" + std::to_string(number);
        default:
            return "?" + modbus::DisplayAsHex(bytes);
    }
}

}  // namespace

ControllerBench::ControllerBench() {
    hub.connect(kPort, controller, "CAL 3300");
    runtime.dispatcher().setErrorReport(
        [this](const std::string& message) { errorReports.push_back(message); });
    cal = std::make_unique<ProbedCal3300>(
        runtime, [this] { return std::make_unique<SimSerialPort>(runtime, hub, dialogs); }, hub);
    // The inner function copies the name because it outlives this call. It reads the display
    // through cal, so it can run only once cal is set.
    const auto note = [this](const std::string& name) {
        return [this, name](TCal3300&) {
            events.push_back({name, runtime.elapsed(), displayText()});
        };
    };
    cal->setOnReady(note("Ready"));
    cal->setOnStartSoakTime(note("StartSoakTime"));
    cal->setOnEndSoakTime(note("EndSoakTime"));
    cal->setOnTemperatureDown(note("TemperatureDown"));
    cal->setOnEndAnalysis(note("EndAnalysis"));
    cal->setOnIdle(note("Idle"));
    cal->setOnError([this](TCal3300&, TErrors error) {
        events.push_back({kErrorNames[static_cast<int>(error)], runtime.elapsed(), displayText()});
    });
    QObject::connect(cal->findChild<Gauge*>("FGauge"), &Gauge::progressChanged,
                     [this](int percent) {
                         gaugeSteps.push_back({std::to_string(percent), runtime.elapsed(), {}});
                     });
    QObject::connect(cal->findChild<LedDisplay*>("FDisplay"), &LedDisplay::textChanged,
                     [this](const QString& text) {
                         texts.push_back({text.toStdString(), runtime.elapsed(), {}});
                     });
    cal->setComNumber(kPort);
}

ControllerBench::~ControllerBench() {
    // The lists are declared after cal and would be destroyed before it. Resetting it here ends
    // the component while everything its callbacks write to still exists.
    cal.reset();
}

// The condition is tested before the deadline, so even a zero limit tests it once. Time moves in
// steps of 100 ms: with a limit of 250 ms the last test comes at 300 ms.
bool ControllerBench::runUntil(const std::function<bool()>& condition, Duration limit) {
    const TimePoint deadline = runtime.now() + limit;
    while (!condition()) {
        if (runtime.now() >= deadline) return false;
        runtime.waitFor(milliseconds(100));
    }
    return true;
}

// Counts from the call onwards: if "Ready" was already recorded once, only a second one ends the
// wait.
bool ControllerBench::runUntilEvent(const std::string& name, Duration limit) {
    const std::size_t before = count(name);
    return runUntil([&] { return static_cast<std::size_t>(count(name)) > before; }, limit);
}

void ControllerBench::openAndRead() {
    cal->OpenComPort();
    cal->ReadTemperature();
    runtime.waitFor(milliseconds(100));
}

void ControllerBench::initialiseToReady() {
    openAndRead();
    cal->Initialse();
    // A failed ASSERT leaves only this function, so the calling test carries on unless it checks
    // for the failure.
    ASSERT_TRUE(runUntilEvent("Ready", seconds(60)));
}

std::vector<std::string> ControllerBench::eventNames() const {
    std::vector<std::string> names;
    for (const Seen& event : events) names.push_back(event.what);
    return names;
}

// The pointer leads into events, so it is valid only until another event is recorded. It is null
// if the name never occurred.
const ControllerBench::Seen* ControllerBench::firstEvent(const std::string& name) const {
    const auto found = std::find_if(events.begin(), events.end(),
                                    [&name](const Seen& event) { return event.what == name; });
    return found == events.end() ? nullptr : &*found;
}

int ControllerBench::count(const std::string& name) const {
    return static_cast<int>(std::count_if(
        events.begin(), events.end(), [&name](const Seen& event) { return event.what == name; }));
}

std::vector<ControllerBench::Frame> ControllerBench::framesSince(Duration from) const {
    std::vector<Frame> frames;
    for (const SimPortHub::WireEvent& write : hub.writesTo(kPort)) {
        // The time since the clock's epoch is a Duration, which can be compared with from. A frame
        // sent exactly at from is included.
        const Duration sent = write.sentAt.time_since_epoch();
        if (sent >= from) frames.push_back({describeFrame(write.bytes), sent});
    }
    return frames;
}

std::vector<std::string> ControllerBench::frameTextsSince(Duration from) const {
    std::vector<std::string> frameTexts;
    for (const Frame& frame : framesSince(from)) frameTexts.push_back(frame.text);
    return frameTexts;
}

std::string ControllerBench::displayText() const {
    return cal->findChild<LedDisplay*>("FDisplay")->text();
}

QColor ControllerBench::litColor() const {
    return cal->findChild<LedDisplay*>("FDisplay")->litColor();
}

bool ControllerBench::selectEnabled() const {
    return cal->findChild<SpeedButton*>("btnSelect")->isEnabled();
}

std::vector<int> ControllerBench::gaugeStepsSince(Duration from) const {
    std::vector<int> steps;
    for (const Seen& step : gaugeSteps) {
        // The gauge callback stored the percentage as text, so it converts back without loss.
        if (step.at >= from) steps.push_back(std::stoi(step.what));
    }
    return steps;
}

std::vector<std::string> ControllerBench::textsSince(Duration from) const {
    std::vector<std::string> shown;
    for (const Seen& text : texts) {
        if (text.at >= from) shown.push_back(text.what);
    }
    return shown;
}

}  // namespace kyrno::testing
