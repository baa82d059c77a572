#pragma once

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

#include "Runtime.h"

namespace kyrno {

// A pseudo-terminal for one test: the port under test opens the slave path; the test plays the
// device on the master. The test keeps its own slave descriptor to read the line settings.
class OpenPty {
public:
    OpenPty() {
        char name[128];
        if (::openpty(&master_, &slave_, name, nullptr, nullptr) != 0) {
            throw std::runtime_error("openpty failed");
        }
        path_ = name;
        ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
        termios raw{};
        ::tcgetattr(slave_, &raw);
        ::cfmakeraw(&raw);
        ::tcsetattr(slave_, TCSANOW, &raw);
    }
    ~OpenPty() {
        closeMaster();
        ::close(slave_);
    }
    OpenPty(const OpenPty&) = delete;
    OpenPty& operator=(const OpenPty&) = delete;

    const std::string& path() const { return path_; }
    int slave() const { return slave_; }

    void send(const std::string& bytes) {
        if (::write(master_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
            throw std::runtime_error("write to the pty master failed");
        }
    }
    // What the port wrote, gathered while the runtime keeps turning, until `count` bytes have
    // come or the time is up.
    std::string receive(Runtime& runtime, std::size_t count, Duration limit = seconds(2)) {
        std::string bytes;
        const TimePoint deadline = runtime.now() + limit;
        while (bytes.size() < count && runtime.now() < deadline) {
            char chunk[512];
            const ssize_t got = ::read(master_, chunk, sizeof chunk);
            if (got > 0) {
                bytes.append(chunk, static_cast<std::size_t>(got));
            } else {
                runtime.waitFor(milliseconds(2));
            }
        }
        return bytes;
    }
    // Hangs up the line: the slave side reads end of file or an error from now on.
    void closeMaster() {
        if (master_ >= 0) ::close(master_);
        master_ = -1;
    }

private:
    int master_ = -1;
    int slave_ = -1;
    std::string path_;
};

}  // namespace kyrno
