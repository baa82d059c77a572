#pragma once

#include <stdexcept>

namespace kyrno {

// The errors of reading a version resource. Each carries its fixed message; only reading can
// fail, so a reader that exists answers every query.

// The file has no version resource, or cannot be read far enough to find one.
class ENoVerInfoError : public std::runtime_error {
public:
    ENoVerInfoError() : std::runtime_error("No Version Info Available.") {}
};

[[noreturn]] inline void noVersionInfo() {
    throw ENoVerInfoError();
}

// The version resource was found but cannot be used: its bytes are damaged or it names no
// language.
class EVerInfoError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;

    [[noreturn]] static void cannotObtain() { throw EVerInfoError("Cannot obtain version info."); }
    [[noreturn]] static void noLanguage() { throw EVerInfoError("No language info."); }
};

// The resource lacks its fixed part, which holds the version numbers, flags and target system.
class eNoFixeVerInfo : public std::runtime_error {
public:
    eNoFixeVerInfo() : std::runtime_error("No fixed file info") {}
};

}  // namespace kyrno
