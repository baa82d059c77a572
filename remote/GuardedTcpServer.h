#pragma once

#include <QSslServer>

#include "ConnectionGuard.h"

namespace kyrno::remote {

// A listening socket that puts a guard on every connection before the HTTP server sees it, and
// closes connections past the limit as they come. With TLS it hands each connection over once
// its handshake is done (or drops it after the handshake's time limit); without, at once.
class GuardedTcpServer : public QSslServer {
public:
    GuardedTcpServer(const ConnectionLimits& limits, bool tls, QObject* parent = nullptr);

    // Connections accepted and not yet gone, handshaking ones included.
    int openConnections() const;

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    const ConnectionLimits limits_;
    const bool tls_;
};

}  // namespace kyrno::remote
