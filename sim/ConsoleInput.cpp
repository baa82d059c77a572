#include "ConsoleInput.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <utility>

namespace kyrno {

ConsoleInput::ConsoleInput(int descriptor, LineHandler onLine, EndHandler onEnd)
    : descriptor_(descriptor),
      notifier_(descriptor, QSocketNotifier::Read),
      onLine_(std::move(onLine)),
      onEnd_(std::move(onEnd)) {
    connect(&notifier_, &QSocketNotifier::activated, this, &ConsoleInput::readAvailable);
}

void ConsoleInput::readAvailable() {
    // One read per wake-up: the notifier calls again while more is waiting, and a blocking
    // descriptor is only read when it has something.
    std::array<char, 1024> buffer{};
    ssize_t count = read(descriptor_, buffer.data(), buffer.size());
    while (count < 0 && errno == EINTR) count = read(descriptor_, buffer.data(), buffer.size());
    if (count < 0 && errno == EAGAIN) return;
    if (count <= 0) {
        notifier_.setEnabled(false);
        if (!line_.empty()) onLine_(std::exchange(line_, {}));
        onEnd_();
        return;
    }
    for (ssize_t i = 0; i < count; ++i) {
        const char c = buffer[static_cast<std::size_t>(i)];
        if (c == '\n') {
            onLine_(std::exchange(line_, {}));
        } else if (line_.size() < kMaxLine) {
            line_.push_back(c);
        }
    }
}

}  // namespace kyrno
