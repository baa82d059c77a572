#pragma once

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "PortDirectory.h"
#include "SimDevice.h"
#include "Time.h"

namespace kyrno {

// The simulated machine's serial ports: which device stands behind each port number, and a log
// of the bytes that crossed the lines, with the virtual time they arrived at their far end. The
// log keeps the latest kMaxLogEntries, so a simulation of days stays bounded.
class SimPortHub : public PortDirectory {
public:
    enum class Direction { ToDevice, ToHost };
    struct WireEvent {
        TimePoint time;    // when the last byte reached the far end
        TimePoint sentAt;  // when the sender handed the bytes to its line
        int port;
        Direction direction;
        std::string bytes;
    };

    void connect(int number, SimDevice& device, std::string description = "Simulated device");
    // A port that exists but that another program holds.
    void addUnopenable(int number, std::string description);
    // The device of port n is pulled out: the port that has it open loses it, and the port
    // number stands for nothing until a device is connected there again.
    void unplug(int number);

    SimDevice* deviceAt(int number) const;
    bool unopenable(int number) const;

    std::vector<PortChoice> presentPorts() override;
    bool isPresent(int number) override;
    int numberFor(const PortChoice& choice) override { return choice.number; }
    std::string openProblem(const PortChoice& choice) override;

    static constexpr std::size_t kMaxLogEntries = 100000;
    void record(TimePoint sentAt, TimePoint time, int port, Direction direction,
                std::string_view bytes);
    // The host's writes to a port, as the device received them, one entry per write.
    std::vector<WireEvent> writesTo(int port) const;

private:
    struct Entry {
        SimDevice* device;
        std::string description;
    };
    std::map<int, Entry> ports_;
    std::deque<WireEvent> log_;
};

}  // namespace kyrno
