/*
 * Writes through QSaveFile, which fills a temporary file and renames it on commit.
 */
#include "WholeFile.h"

#include <QSaveFile>
#include <stdexcept>

namespace kyrno {

void writeWholeFile(const std::string& path, std::string_view text) {
    QSaveFile file(QString::fromStdString(path));
    // Stops at the first failure; uncommitted, the temporary file is discarded.
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(text.data(), static_cast<qint64>(text.size())) !=
            static_cast<qint64>(text.size()) ||
        !file.commit()) {
        throw std::runtime_error("Unable to write to " + path);
    }
}

}  // namespace kyrno
