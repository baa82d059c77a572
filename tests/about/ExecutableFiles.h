#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdint>
#include <vector>

namespace kyrno::test {

enum class PeKind { Pe32, Pe32Plus };

// Real executable files, made in a scratch directory by the binutils a Windows build uses:
// resource scripts compiled by windres and linked into PE images by ld.
class ExecutableFiles {
public:
    ExecutableFiles();

    // A PE image holding the resources of the resource script `script`.
    QString peFromScript(const QString& name, const QString& script, PeKind kind);
    // A PE image whose version resource is exactly `resource` (the script names a file with it).
    QString peWithVersionBytes(const QString& name, const std::vector<std::uint8_t>& resource,
                               PeKind kind);
    // A PE image without any resources.
    QString peWithoutResources(PeKind kind);
    // An ELF object (32 or 64 bits) with `contents` in a section named `section`, by objcopy.
    QString elfWithSection(const QString& name, const std::vector<std::uint8_t>& contents,
                           const QString& section, bool wide);

    QString path(const QString& name) const { return directory_.filePath(name); }

private:
    QTemporaryDir directory_;
};

// Runs a tool and fails the test with its output when it does not succeed.
void runTool(const QString& program, const QStringList& arguments);

std::vector<std::uint8_t> readBytes(const QString& path);
void writeBytes(const QString& path, const std::vector<std::uint8_t>& bytes);

}  // namespace kyrno::test
