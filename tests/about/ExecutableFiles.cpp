/*
 * Builds small PE and ELF files by running binutils programs on inputs written to one scratch
 * directory, which lives as long as the object that owns it. Each builder writes or names its
 * input, passes it through the tools with runTool, and returns the path of the result. File names
 * derive from the caller's name plus a suffix, so using a name twice overwrites the earlier files.
 * Failures surface as std::runtime_error, so a returned path means every tool exited with zero.
 */
#include "ExecutableFiles.h"

#include <QFile>
#include <QProcess>
#include <stdexcept>

namespace kyrno::test {

ExecutableFiles::ExecutableFiles() {
    // QTemporaryDir does not throw when it cannot create its directory, so the failure has to be
    // asked for here.
    if (!directory_.isValid()) throw std::runtime_error("no scratch directory");
}

QString ExecutableFiles::peFromScript(const QString& name, const QString& script, PeKind kind) {
    const QString scriptPath = path(name + ".rc");
    QFile file(scriptPath);
    if (!file.open(QIODevice::WriteOnly) || file.write(script.toUtf8()) < 0) {
        throw std::runtime_error("cannot write " + scriptPath.toStdString());
    }
    // Closing flushes QFile's buffer; windres is another process and could otherwise read an
    // incomplete script.
    file.close();
    const bool wide = kind == PeKind::Pe32Plus;
    // The scripts use no preprocessor directives, so no C compiler is needed to read them.
    runTool(KYRNO_WINDRES, {"--preprocessor=cat", wide ? "--target=pe-x86-64" : "--target=pe-i386",
                            "-O", "coff", "-i", scriptPath, "-o", path(name + ".o")});
    const QString image = path(name + ".exe");
    // The emulation must match the object's target from the step before: i386pep for pe-x86-64,
    // i386pe for pe-i386.
    runTool(KYRNO_PE_LINKER, {"-m", wide ? "i386pep" : "i386pe", "-s", "-T", KYRNO_PE_LINKER_SCRIPT,
                              "-o", image, path(name + ".o")});
    return image;
}

QString ExecutableFiles::peWithVersionBytes(const QString& name,
                                            const std::vector<std::uint8_t>& resource,
                                            PeKind kind) {
    writeBytes(path(name + ".bin"), resource);
    // Type 16 is the version resource's type.
    return peFromScript(name, QString("1 16 \"%1\"\n").arg(path(name + ".bin")), kind);
}

QString ExecutableFiles::peWithoutResources(PeKind kind) {
    const bool wide = kind == PeKind::Pe32Plus;
    const QString object = path(wide ? "empty64.o" : "empty32.o");
    // Assembling /dev/null gives a valid object without code or resources, which the linker still
    // accepts as input.
    runTool(KYRNO_PE_ASSEMBLER, {wide ? "--64" : "--32", "-o", object, "/dev/null"});
    const QString image = path(wide ? "empty64.exe" : "empty32.exe");
    runTool(KYRNO_PE_LINKER, {"-m", wide ? "i386pep" : "i386pe", "-s", "-T", KYRNO_PE_LINKER_SCRIPT,
                              "-o", image, object});
    return image;
}

QString ExecutableFiles::elfWithSection(const QString& name,
                                        const std::vector<std::uint8_t>& contents,
                                        const QString& section, bool wide) {
    writeBytes(path(name + ".bin"), contents);
    const QString object = path(name + ".o");
    // From binary input objcopy puts the bytes in .data, so renaming that section is what gives
    // the contents their wanted name.
    runTool(KYRNO_OBJCOPY,
            {"-I", "binary", "-O", wide ? "elf64-x86-64" : "elf32-i386", "--rename-section",
             ".data=" + section + ",contents,alloc,load,data", path(name + ".bin"), object});
    return object;
}

void runTool(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // waitForFinished is also false when the program could not start, so a missing tool throws
    // here too.
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        throw std::runtime_error((program + " " + arguments.join(' ') +
                                  " failed: " + QString::fromLocal8Bit(process.readAll()))
                                     .toStdString());
    }
}

std::vector<std::uint8_t> readBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    const QByteArray bytes = file.readAll();
    return {bytes.begin(), bytes.end()};
}

void writeBytes(const QString& path, const std::vector<std::uint8_t>& bytes) {
    QFile file(path);
    // Opening for writing truncates an old file, and an empty vector leaves an empty file: zero
    // bytes written equals size zero.
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size())) {
        throw std::runtime_error("cannot write " + path.toStdString());
    }
}

}  // namespace kyrno::test
