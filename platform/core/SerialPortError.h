#pragma once

#include <stdexcept>
#include <string>

namespace kyrno {

class SerialPortError : public std::runtime_error {
public:
    enum class Kind {
        OpenFailed,            // the device could not be opened
        InUse,                 // another program holds the device
        NoPortChosen,          // the operator declined to choose a port
        NotOpen,               // an operation that needs an open port
        PutBlockFail,          // the output buffer has no room for the write now
        OutputBufferTooSmall,  // the write is longer than the whole output buffer
        NoData,                // a read found the input buffer empty
        WriteFailed,           // the device refused the bytes
    };

    SerialPortError(Kind kind, const std::string& message)
        : std::runtime_error(message), kind_(kind) {}

    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

}  // namespace kyrno
