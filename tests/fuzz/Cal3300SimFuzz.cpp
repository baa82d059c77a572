// Feeds arbitrary bytes to a simulated CAL 3300 in virtual time, some of them made into requests
// with a good CRC so that the fuzzer reaches past the framing. Whatever it hears, the controller
// must not crash, must answer only with whole, well-formed replies whose CRC the panel's own
// code accepts, must stay quiet while silent, and must keep its log within its bound.
//
// Input: one byte of faults, then records, each led by a control byte c:
//   c & 0x80   the next 6 bytes, with their CRC appended, as one request
//   c & 0x40   (c & 0x3F) seconds of virtual time pass
//   otherwise  the next (c & 0x3F) bytes as they are
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "Cal3300Sim.h"
#include "ModbusRtu.h"
#include "SimRuntime.h"

namespace {

enum Fault : std::uint8_t {
    kSilent = 0x01,
    kNoise = 0x02,
    kExceptionReplies = 0x04,
    kWrongAddress = 0x08,
    kCorruptCrc = 0x10,
    kSplitReplies = 0x20,
    kWeakHeater = 0x40,
};

// The host end: checks every transmission that the faults leave checkable.
class ReplyCheckingLink : public kyrno::SimDeviceLink {
public:
    ReplyCheckingLink(std::uint8_t faults, std::uint8_t address)
        : faults_(faults), address_(address) {}

    void fromDevice(std::string_view bytes) override {
        if (faults_ & kSilent) std::abort();
        if (faults_ & (kNoise | kSplitReplies)) return;
        const std::size_t size = bytes.size();
        if (size != 5 && size != 7 && size != 8) std::abort();
        const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
        const std::uint16_t crc = kyrno::modbus::ModbusCRC(bytes.substr(0, size - 2));
        const bool crcMatches = byte(size - 2) == (crc & 0xFF) && byte(size - 1) == (crc >> 8);
        if (crcMatches == ((faults_ & kCorruptCrc) != 0)) std::abort();
        if ((byte(0) == address_) == ((faults_ & kWrongAddress) != 0)) std::abort();
        const std::uint8_t function = byte(1);
        const bool wellShaped = size == 5   ? (function & 0x80) != 0
                                : size == 7 ? function == 3 && byte(2) == 2
                                            : function == 5 || function == 6;
        if (!wellShaped) std::abort();
        if ((faults_ & kExceptionReplies) && size != 5) std::abort();
    }
    void deviceLinesChanged() override {}

private:
    std::uint8_t faults_;
    std::uint8_t address_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t faults = data[0];
    kyrno::SimRuntime runtime;
    kyrno::Cal3300Sim controller(runtime);
    ReplyCheckingLink link(faults, controller.address());
    controller.attach(&link);
    controller.setSilent(faults & kSilent);
    if (faults & kNoise) controller.setNoise("\xFF\x01\x06");
    controller.setExceptionReplies(faults & kExceptionReplies);
    controller.setWrongAddress(faults & kWrongAddress);
    controller.setCorruptCrc(faults & kCorruptCrc);
    if (faults & kSplitReplies)
        controller.setSplitReplies(faults % 9, std::chrono::milliseconds(50));
    if (faults & kWeakHeater) controller.setHeaterLimit(100.0);

    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
    std::size_t at = 0;
    while (at < input.size()) {
        const auto control = static_cast<std::uint8_t>(input[at++]);
        if (control & 0x80) {
            std::string request(input.substr(at, 6));
            at += request.size();
            const std::uint16_t crc = kyrno::modbus::ModbusCRC(request);
            request += static_cast<char>(crc & 0xFF);
            request += static_cast<char>(crc >> 8);
            controller.receive(request);
        } else if (control & 0x40) {
            runtime.waitFor(std::chrono::seconds(control & 0x3F));
        } else {
            const std::string_view raw = input.substr(at, control & 0x3F);
            at += raw.size();
            controller.receive(raw);
        }
    }
    runtime.waitFor(std::chrono::seconds(1));

    if (controller.requests().size() > kyrno::Cal3300Sim::kMaxRequests) std::abort();
    if (!controller.registerValue(28)) std::abort();
    controller.attach(nullptr);
    return 0;
}
