#include "GuardedTcpServer.h"

#include <unistd.h>

#include <QSslSocket>

namespace kyrno::remote {

GuardedTcpServer::GuardedTcpServer(const ConnectionLimits& limits, bool tls, QObject* parent)
    : QSslServer(parent), limits_(limits), tls_(tls) {
    setHandshakeTimeout(static_cast<int>(limits_.requestTime.count()));
}

int GuardedTcpServer::openConnections() const {
    return static_cast<int>(findChildren<QTcpSocket*>(Qt::FindDirectChildrenOnly).size());
}

void GuardedTcpServer::incomingConnection(qintptr descriptor) {
    if (openConnections() >= limits_.maxConnections) {
        ::close(static_cast<int>(descriptor));
        return;
    }
    if (tls_) {
        // The TLS server makes the socket, a child of ours, and hands it over after the
        // handshake: the guard is on it well before.
        QSslServer::incomingConnection(descriptor);
        for (QTcpSocket* socket : findChildren<QTcpSocket*>(Qt::FindDirectChildrenOnly)) {
            if (!ConnectionGuard::of(socket)) new ConnectionGuard(*socket, limits_);
        }
        return;
    }
    auto* socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        ::close(static_cast<int>(descriptor));
        delete socket;
        return;
    }
    new ConnectionGuard(*socket, limits_);
    addPendingConnection(socket);
}

}  // namespace kyrno::remote
