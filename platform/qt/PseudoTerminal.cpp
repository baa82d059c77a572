/*
 * Opens a pseudo-terminal pair, makes both ends raw and can publish the slave under a fixed link.
 * The object owns both descriptors and the link, and gives them up in the destructor.
 */
#include "PseudoTerminal.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace kyrno {

namespace {

std::runtime_error systemError(const std::string& what) {
    return std::runtime_error(what + ": " + std::strerror(errno));
}

void makeRaw(int descriptor) {
    termios settings{};
    if (tcgetattr(descriptor, &settings) != 0) throw systemError("Cannot read terminal settings");
    cfmakeraw(&settings);
    if (tcsetattr(descriptor, TCSANOW, &settings) != 0) {
        throw systemError("Cannot make the pseudo-terminal raw");
    }
}

}  // namespace

PseudoTerminal::PseudoTerminal() {
    std::array<char, 256> name{};
    if (openpty(&master_, &slave_, name.data(), nullptr, nullptr) != 0) {
        throw systemError("Cannot open a pseudo-terminal");
    }
    slavePath_ = name.data();
    // The destructor does not run when a constructor throws, so both descriptors are closed here
    // before the error goes on.
    try {
        makeRaw(slave_);
        makeRaw(master_);
        // The present flags are read first so that adding O_NONBLOCK keeps the others.
        const int flags = fcntl(master_, F_GETFL);
        if (flags < 0 || fcntl(master_, F_SETFL, flags | O_NONBLOCK) != 0) {
            throw systemError("Cannot make the pseudo-terminal non-blocking");
        }
        // Programs started from this one with exec do not inherit either end.
        fcntl(master_, F_SETFD, FD_CLOEXEC);
        fcntl(slave_, F_SETFD, FD_CLOEXEC);
    } catch (...) {
        close(slave_);
        close(master_);
        throw;
    }
}

PseudoTerminal::~PseudoTerminal() {
    if (!linkPath_.empty()) unlink(linkPath_.c_str());
    close(slave_);
    close(master_);
}

void PseudoTerminal::linkAs(const std::string& linkPath) {
    struct stat existing {};
    // lstat looks at the link itself, so a link whose target is gone is still found and replaced;
    // stat would report nothing there, and symlink would then fail.
    if (lstat(linkPath.c_str(), &existing) == 0) {
        if (!S_ISLNK(existing.st_mode)) {
            throw std::runtime_error("Cannot link " + linkPath + ": a file of that name exists");
        }
        if (unlink(linkPath.c_str()) != 0) throw systemError("Cannot replace " + linkPath);
    }
    if (symlink(slavePath_.c_str(), linkPath.c_str()) != 0) {
        throw systemError("Cannot link " + linkPath);
    }
    // The earlier link goes only after the new one exists. With the same path it must stay, being
    // the link just made.
    if (!linkPath_.empty() && linkPath_ != linkPath) unlink(linkPath_.c_str());
    linkPath_ = linkPath;
}

}  // namespace kyrno
