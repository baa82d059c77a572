// Feeds arbitrary bytes from the detector line through the frame assembler and the reply parser,
// in data events of varying size, as the main window does.
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "DetectorProtocol.h"

namespace {

using namespace kyrno::detector;

std::string upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

// An accepted frame says nothing its text did not: written out again it is the same text.
void checkFrame(const std::string& candidate) {
    const std::optional<Frame> frame = parseFrame(candidate);
    if (!frame) return;
    char text[16];
    std::snprintf(text, sizeof text, "%04X,%c%02X\r", static_cast<unsigned>(frame->count),
                  frame->echo, static_cast<unsigned>(frame->data));
    std::string expected(text, kFrameLength);  // the echo may be a NUL
    std::string actual = candidate;
    expected[5] = actual[5] = '#';  // the echo is any character, compared as it is below
    if (upper(actual) != expected || frame->echo != candidate[5]) std::abort();
    if (formatSignal(signalValue(frame->count), ',').size() != 8) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte sets how many characters each data event brings (1 to 16).
    const std::size_t eventSize = 1 + data[0] % 16;
    const std::string_view line(reinterpret_cast<const char*>(data + 1), size - 1);

    checkFrame(std::string(line));
    FrameAssembler assembler;
    for (std::size_t offset = 0; offset < line.size(); offset += eventSize) {
        for (const char c : line.substr(offset, eventSize)) assembler.append(c);
        while (const std::optional<std::string> candidate = assembler.takeCandidate()) {
            if (candidate->size() > kFrameLength + 2) std::abort();
            checkFrame(*candidate);
        }
        // Without a CR, what waits is at most one character more than a frame.
        if (assembler.pending().size() > kFrameLength + 1) std::abort();
    }
    return 0;
}
