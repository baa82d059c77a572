#pragma once

#include <QObject>
#include <QTimer>
#include <chrono>

class QTcpSocket;

namespace kyrno::remote {

// How much one client may take of the program.
struct ConnectionLimits {
    // Connections open at once; more are closed as they come.
    int maxConnections = 64;
    // Bytes a request may send before it is answered: its head and whatever follows it.
    qint64 maxRequestBytes = 8 * 1024;
    // Answers a client may leave unread before it is dropped.
    qint64 maxUnreadAnswerBytes = 1024 * 1024;
    // From a request's first byte to its answer.
    std::chrono::milliseconds requestTime{10000};
    // A connection with nothing going either way is closed after this.
    std::chrono::milliseconds idleTime{30000};
};

// Watches one connection, from its socket, and drops it when it breaks a limit: a request too
// long or too slow to come whole, answers left unread, nothing done for too long. It acts on
// the socket's own timers and signals only, and sees each byte before the HTTP server reads it.
class ConnectionGuard : public QObject {
public:
    ConnectionGuard(QTcpSocket& socket, const ConnectionLimits& limits);

    // The guard of a socket; none for one that has none.
    static ConnectionGuard* of(QTcpSocket* socket);
    // A request was read whole and is being answered: the next one starts afresh. False when
    // the client has left so many answers unread that it was dropped.
    bool answering();

private:
    void received();
    void drop();

    QTcpSocket& socket_;
    const ConnectionLimits limits_;
    qint64 requestBytes_ = 0;
    QTimer requestTimer_;
    QTimer idleTimer_;
};

}  // namespace kyrno::remote
