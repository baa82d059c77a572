// Reads arbitrary bytes as a config.ini, then writes a key into it and reads it back.
//
// Each read by name reads the whole file again, so reading every entry back would cost the square
// of the entries per input: the first and the last of each section are read back, which is where
// a parser that loses its place shows it.
#include <QDir>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "IniFile.h"

namespace {

// Every input is written twice through a safe save; in memory that costs no disk flushes.
QString scratchTemplate() {
    const QString memory = "/dev/shm";
    return QDir(memory).exists() ? memory + "/kyrno-fuzz-XXXXXX"
                                 : QDir::tempPath() + "/kyrno-fuzz-XXXXXX";
}

const std::string& iniPath() {
    static QTemporaryDir directory(scratchTemplate());
    static const std::string path = directory.filePath("config.ini").toStdString();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& path = iniPath();
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

    kyrno::IniFile file(path);
    for (const char* section : {"Kyrno", "CAL3300", "Ports", ""}) {
        const auto entries = file.readSection(section);
        if (entries.empty()) continue;
        // What was read as an entry reads back by its name.
        if (!file.read(section, entries.front().first)) std::abort();
        if (!file.read(section, entries.back().first)) std::abort();
    }

    // Whatever the file held, a written key reads back as written.
    file.write("Kyrno", "ComPort", "7");
    if (file.read("kyrno", "COMPORT") != "7") std::abort();
    file.write("CAL3300", "SP2", " 40.0");
    if (file.read("CAL3300", "SP2") != "40.0") std::abort();
    if (file.read("Kyrno", "ComPort") != "7") std::abort();
    return 0;
}
