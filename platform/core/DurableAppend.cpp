#include "DurableAppend.h"

#include <QFile>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

namespace kyrno {

namespace {

bool syncToDisk(int descriptor) {
#ifdef Q_OS_WIN
    return ::_commit(descriptor) == 0;
#else
    return ::fsync(descriptor) == 0;
#endif
}

}  // namespace

std::string appendDurably(const std::string& path, std::string_view bytes) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) return file.errorString().toStdString();
    const auto size = static_cast<qint64>(bytes.size());
    if (file.write(bytes.data(), size) != size || !file.flush()) {
        return file.errorString().toStdString();
    }
    if (!syncToDisk(file.handle())) return "the disk did not take the data";
    return {};
}

}  // namespace kyrno
