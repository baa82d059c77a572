// Feeds arbitrary bytes to one simulated detector that lives for the whole run, as kyrno-sim's
// does: it must never crash, must answer only with well-formed frames, and must not grow.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "DetectorSim.h"

namespace {

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

// The host end: every transmission must be one whole reply frame "cccc,edd\r".
class FrameCheckingLink : public kyrno::SimDeviceLink {
public:
    void fromDevice(std::string_view bytes) override {
        if (bytes.size() != 9 || bytes[4] != ',' || bytes[8] != '\r') std::abort();
        for (const std::size_t i : {0, 1, 2, 3, 6, 7}) {
            if (!isHexDigit(bytes[i])) std::abort();
        }
    }
    void deviceLinesChanged() override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static FrameCheckingLink link;
    static kyrno::DetectorSim detector;
    if (!detector.attached()) detector.attach(&link);
    if (size == 0) return 0;

    // The first byte sets the detector's state; the rest arrives in two pieces split by it.
    const std::uint8_t state = data[0];
    detector.setArgon(state & 0x01);
    detector.setAir(state & 0x02);
    detector.setTrapInserted(state & 0x04);
    detector.setSilent(state & 0x08);
    detector.setSignalCount(static_cast<std::uint16_t>(state * 257));
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::size_t split = bytes.empty() ? 0 : state % bytes.size();
    detector.receive(bytes.substr(0, split));
    detector.receive(bytes.substr(split));

    if (detector.commands().size() > kyrno::DetectorSim::kMaxCommands) std::abort();
    if (detector.filter() < 1 || detector.filter() > 64) std::abort();
    return 0;
}
