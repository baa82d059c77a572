#include "ConnectionGuard.h"

#include <QTcpSocket>

namespace kyrno::remote {

ConnectionGuard::ConnectionGuard(QTcpSocket& socket, const ConnectionLimits& limits)
    : QObject(&socket), socket_(socket), limits_(limits) {
    setObjectName("ConnectionGuard");
    requestTimer_.setSingleShot(true);
    requestTimer_.setInterval(limits_.requestTime);
    idleTimer_.setSingleShot(true);
    idleTimer_.setInterval(limits_.idleTime);
    connect(&requestTimer_, &QTimer::timeout, this, &ConnectionGuard::drop);
    connect(&idleTimer_, &QTimer::timeout, this, &ConnectionGuard::drop);
    connect(&socket_, &QTcpSocket::readyRead, this, &ConnectionGuard::received);
    connect(&socket_, &QTcpSocket::bytesWritten, this, [this] { idleTimer_.start(); });
    idleTimer_.start();
}

ConnectionGuard* ConnectionGuard::of(QTcpSocket* socket) {
    return socket
               ? socket->findChild<ConnectionGuard*>("ConnectionGuard", Qt::FindDirectChildrenOnly)
               : nullptr;
}

bool ConnectionGuard::answering() {
    requestBytes_ = 0;
    requestTimer_.stop();
    idleTimer_.start();
    if (socket_.bytesToWrite() <= limits_.maxUnreadAnswerBytes) return true;
    drop();
    return false;
}

// Connected before the server's own reader, so the bytes are counted before it takes them.
void ConnectionGuard::received() {
    requestBytes_ += socket_.bytesAvailable();
    if (requestBytes_ > limits_.maxRequestBytes) {
        // At the next turn of the loop: the server's reader, next in line, still finds the
        // socket open. It takes no more than what came in this one read.
        QMetaObject::invokeMethod(this, &ConnectionGuard::drop, Qt::QueuedConnection);
        return;
    }
    if (!requestTimer_.isActive()) requestTimer_.start();
    idleTimer_.start();
}

// The socket goes at the next turn of the loop whoever else holds it: a server that gave up on
// a request it could not parse may have stopped watching it.
void ConnectionGuard::drop() {
    requestTimer_.stop();
    idleTimer_.stop();
    socket_.abort();
    socket_.deleteLater();
}

}  // namespace kyrno::remote
