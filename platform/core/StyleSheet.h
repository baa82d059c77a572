#pragma once

#include <QString>
#include <optional>

class QApplication;

namespace kyrno {

// Applies a named style sheet to the whole application. When it cannot be read, the application
// keeps the plain look and the message says so, in words for the operator.
std::optional<QString> applyStyleSheet(QApplication& application, const QString& name,
                                       const QString& path);

}  // namespace kyrno
