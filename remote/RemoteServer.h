#pragma once

#include <QAbstractHttpServer>
#include <QHostAddress>
#include <QPointer>
#include <QSslConfiguration>
#include <optional>
#include <string>

#include "ConnectionGuard.h"
#include "RemoteAnswer.h"

namespace kyrno::remote {

class GuardedTcpServer;

// The read-only HTTP server on the program's own event loop: the page's files from the
// program's resources (":/remote-page/"), the status and the metrics from the documents of the
// moment. Each request is answered at once from what is at hand; nothing waits.
class RemoteServer : public QAbstractHttpServer {
public:
    RemoteServer(std::string token, Documents documents, ConnectionLimits limits = {},
                 QObject* parent = nullptr);

    // Starts listening, over TLS when a configuration is given; the reason when it cannot.
    std::optional<QString> listen(const QHostAddress& address, quint16 port,
                                  const std::optional<QSslConfiguration>& tls);
    // The port listened on; 0 before listen() succeeded.
    quint16 port() const;
    int openConnections() const;

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    const std::string token_;
    const Documents documents_;
    const ConnectionLimits limits_;
    QPointer<GuardedTcpServer> server_;
};

}  // namespace kyrno::remote
