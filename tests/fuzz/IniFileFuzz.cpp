// Reads arbitrary bytes as a config.ini, then writes a key into it and reads it back.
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
        for (const auto& [key, value] : file.readSection(section)) {
            // What was read as an entry reads back the same way by its name.
            if (!file.read(section, key)) std::abort();
        }
    }

    // Whatever the file held, a written key reads back as written.
    file.write("Kyrno", "ComPort", "7");
    if (file.read("kyrno", "COMPORT") != "7") std::abort();
    file.write("CAL3300", "SP2", " 40.0");
    if (file.read("CAL3300", "SP2") != "40.0") std::abort();
    if (file.read("Kyrno", "ComPort") != "7") std::abort();
    return 0;
}
