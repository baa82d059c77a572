#pragma once

#include <QSslConfiguration>
#include <QString>
#include <variant>

namespace kyrno::remote {

// A server's TLS configuration from a PEM certificate (its chain may follow it in the same
// file) and a PEM private key (RSA or EC, unencrypted); the reason when either cannot be read.
std::variant<QSslConfiguration, QString> tlsConfiguration(const QString& certificatePath,
                                                          const QString& keyPath);

}  // namespace kyrno::remote
