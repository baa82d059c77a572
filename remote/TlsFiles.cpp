/*
 * Reads a certificate chain and a private key from PEM files into a TLS configuration, stopping at
 * the first failure with a text that names the file concerned.
 */
#include "TlsFiles.h"

#include <QFile>
#include <QSslCertificate>
#include <QSslKey>

namespace kyrno::remote {

std::variant<QSslConfiguration, QString> tlsConfiguration(const QString& certificatePath,
                                                          const QString& keyPath) {
    const QList<QSslCertificate> chain = QSslCertificate::fromPath(certificatePath, QSsl::Pem);
    if (chain.isEmpty()) return QStringLiteral("No PEM certificate in %1").arg(certificatePath);
    QFile keyFile(keyPath);
    if (!keyFile.open(QIODevice::ReadOnly)) {
        return QStringLiteral("Cannot read the key %1: %2").arg(keyPath, keyFile.errorString());
    }
    const QByteArray pem = keyFile.readAll();
    QSslKey key;
    // QSslKey must be told the algorithm, and gives a null key when the data does not fit it, so
    // RSA is tried and then EC.
    for (const QSsl::KeyAlgorithm algorithm : {QSsl::Rsa, QSsl::Ec}) {
        key = QSslKey(pem, algorithm, QSsl::Pem);
        if (!key.isNull()) break;
    }
    if (key.isNull()) return QStringLiteral("No RSA or EC PEM private key in %1").arg(keyPath);
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificateChain(chain);
    configuration.setPrivateKey(key);
    // Clients are not asked for a certificate of their own.
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    return configuration;
}

}  // namespace kyrno::remote
