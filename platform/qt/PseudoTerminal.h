#pragma once

#include <string>

namespace kyrno {

// A pseudo-terminal pair for serving a simulated device: the program holds the master, a client
// opens the slave path as if it were a serial port. Both ends are raw (no echo, no line
// discipline). The slave stays open here as well, so the master never reads EIO while no client
// has it open, and clients may come and go. Linux and other Unix systems only.
class PseudoTerminal {
public:
    // Raises std::runtime_error when no pseudo-terminal can be had.
    PseudoTerminal();
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    // Non-blocking, for reading what the client writes and writing what it reads.
    int masterDescriptor() const { return master_; }
    const std::string& slavePath() const { return slavePath_; }

    // Makes a symbolic link to the slave, so clients can be configured with a fixed path. A
    // symbolic link already there (left by an earlier run) is replaced; any other file is left
    // alone and raises std::runtime_error. The link is removed on destruction.
    void linkAs(const std::string& linkPath);
    const std::string& linkPath() const { return linkPath_; }

private:
    int master_ = -1;
    int slave_ = -1;
    std::string slavePath_;
    std::string linkPath_;
};

}  // namespace kyrno
