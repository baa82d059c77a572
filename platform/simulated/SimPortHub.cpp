/*
 * Keeps one map from port number to device, where a null device marks a port that exists but is
 * held elsewhere and a missing number means no port at all. The listing, the open check and the
 * lookups all read that map, and SimSerialPort uses deviceAt and unopenable to decide whether it
 * can open. Whether a device is taken is asked of the device itself. The ports hand each delivery
 * to record, and writesTo filters that log.
 */
#include "SimPortHub.h"

namespace kyrno {

void SimPortHub::connect(int number, SimDevice& device, std::string description) {
    ports_[number] = Entry{&device, std::move(description)};
}

void SimPortHub::addUnopenable(int number, std::string description) {
    ports_[number] = Entry{nullptr, std::move(description)};
}

void SimPortHub::unplug(int number) {
    SimDevice* device = deviceAt(number);
    // The entry goes first, because device->unplug() calls back into the port that has it open;
    // code run from there already finds the number gone.
    ports_.erase(number);
    if (device) device->unplug();
}

SimDevice* SimPortHub::deviceAt(int number) const {
    const auto found = ports_.find(number);
    return found == ports_.end() ? nullptr : found->second.device;
}

bool SimPortHub::unopenable(int number) const {
    const auto found = ports_.find(number);
    // A missing number gives false, so an opener can tell a held port from one that does not
    // exist.
    return found != ports_.end() && found->second.device == nullptr;
}

std::vector<PortChoice> SimPortHub::presentPorts() {
    std::vector<PortChoice> choices;
    for (const auto& [number, entry] : ports_) {
        PortChoice choice;
        choice.number = number;
        choice.device = "SIM" + std::to_string(number);
        choice.description = entry.description;
        // attached() does not say who holds the device, so a port this program has open is listed
        // as in use too.
        choice.inUse = entry.device == nullptr || entry.device->attached();
        if (choice.inUse) choice.note = "in use by another program";
        choices.push_back(std::move(choice));
    }
    return choices;
}

std::string SimPortHub::openProblem(const PortChoice& choice) {
    const auto found = ports_.find(choice.number);
    if (found == ports_.end()) return "The serial device " + choice.device + " does not exist";
    const SimDevice* device = found->second.device;
    if (device == nullptr || device->attached()) {
        return "The serial device " + choice.device + " is in use by another program";
    }
    return {};
}

bool SimPortHub::isPresent(int number) {
    return ports_.count(number) != 0;
}

void SimPortHub::record(TimePoint sentAt, TimePoint time, int port, Direction direction,
                        std::string_view bytes) {
    if (log_.size() == kMaxLogEntries) log_.pop_front();
    log_.push_back({time, sentAt, port, direction, std::string(bytes)});
}

std::vector<SimPortHub::WireEvent> SimPortHub::writesTo(int port) const {
    std::vector<WireEvent> writes;
    for (const WireEvent& event : log_) {
        if (event.port == port && event.direction == Direction::ToDevice) writes.push_back(event);
    }
    return writes;
}

}  // namespace kyrno
