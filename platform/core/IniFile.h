#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace kyrno {

class IniWriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A Windows-style INI file read and written key by key, straight to the file. Section and key
// names match without regard to letter case; lines and sections it does not know stay as they
// are. Each write replaces the file through a temporary file beside it, so a crash or a full disk
// never leaves a half-written file. A write that fails raises "Unable to write to <path>".
class IniFile {
public:
    explicit IniFile(std::string path) : path_(std::move(path)) {}

    const std::string& path() const { return path_; }

    // The value with surrounding blanks removed; none when the file, section or key is missing.
    std::optional<std::string> read(const std::string& section, const std::string& key) const;
    // The keys of a section with their values, in file order.
    std::vector<std::pair<std::string, std::string>> readSection(const std::string& section) const;

    void write(const std::string& section, const std::string& key, const std::string& value);

private:
    std::string path_;
};

}  // namespace kyrno
