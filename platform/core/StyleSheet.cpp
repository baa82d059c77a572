#include "StyleSheet.h"

#include <QApplication>
#include <QFile>

namespace kyrno {

namespace {
// A style sheet is a few kilobytes; anything much larger is not one.
constexpr qint64 kMaxStyleBytes = 256 * 1024;
}  // namespace

std::optional<QString> applyStyleSheet(QApplication& application, const QString& name,
                                       const QString& path) {
    QFile file(path);
    const QString plainLook =
        QStringLiteral("The style \"%1\" could not be applied; Kyrno starts with the plain look.")
            .arg(name);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxStyleBytes) return plainLook;
    const QString sheet = QString::fromUtf8(file.readAll());
    if (sheet.trimmed().isEmpty()) return plainLook;
    application.setStyleSheet(sheet);
    return std::nullopt;
}

}  // namespace kyrno
