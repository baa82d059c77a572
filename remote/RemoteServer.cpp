/*
 * Joins Qt's HTTP server to the routing and answering code, which knows nothing of sockets.
 * listen() opens a guarded TCP server and hands it to the base class, which then calls
 * handleRequest() for what arrives. There the request is reduced to views of its method, target
 * and authorization, answered in one call, and written out through a responder.
 */
#include "RemoteServer.h"

#include <QFile>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QMetaEnum>
#include <QTcpSocket>

#include "GuardedTcpServer.h"
#include "PageResources.h"

namespace kyrno::remote {

namespace {

std::optional<QByteArray> pageFile(std::string_view file) {
    QFile resource(QStringLiteral(":/remote-page/") +
                   QString::fromUtf8(file.data(), static_cast<qsizetype>(file.size())));
    if (!resource.open(QIODevice::ReadOnly)) return std::nullopt;
    return resource.readAll();
}

QByteArray methodName(QHttpServerRequest::Method method) {
    // The enum's key is "Get" for a GET, hence the upper case the router compares with. A value
    // without a single key gives null and becomes "UNKNOWN", which is answered with a 405.
    const char* name =
        QMetaEnum::fromType<QHttpServerRequest::Method>().valueToKey(static_cast<int>(method));
    return name ? QByteArray(name).toUpper() : QByteArray("UNKNOWN");
}

}  // namespace

RemoteServer::RemoteServer(std::string token, Documents documents, ConnectionLimits limits,
                           QObject* parent)
    : QAbstractHttpServer(parent),
      token_(std::move(token)),
      documents_(std::move(documents)),
      limits_(limits) {
    // Must have run before the first pageFile(), or the page's files would not be found.
    initPageResources();
}

std::optional<QString> RemoteServer::listen(const QHostAddress& address, quint16 port,
                                            const std::optional<QSslConfiguration>& tls) {
    auto* server = new GuardedTcpServer(limits_, tls.has_value(), this);
    if (tls) server->setSslConfiguration(*tls);
    if (!server->listen(address, port)) {
        // The reason is copied out before the server that holds it is deleted.
        const QString reason = server->errorString();
        delete server;
        return reason;
    }
    // bind() expects a server that is already listening, so it comes after listen() has succeeded.
    // server_ is set last and stays null after a failed first attempt.
    bind(server);
    server_ = server;
    return std::nullopt;
}

quint16 RemoteServer::port() const {
    return server_ ? server_->serverPort() : 0;
}

int RemoteServer::openConnections() const {
    return server_ ? server_->openConnections() : 0;
}

bool RemoteServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
    ConnectionGuard* guard = ConnectionGuard::of(socket);
    // Returning true counts the request as handled, so the base class does not go on to
    // missingHandler(); nothing is written here.
    if (guard && !guard->answering()) return true;
    // These three arrays own the bytes that the request's views point into, so they must live
    // until answerRequest() has returned.
    const QByteArray method = methodName(request.method());
    // Leaves the path and query with their percent escapes, which routeRequest() decodes itself.
    const QByteArray target = request.url().toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority);
    const QByteArray authorization = request.value("Authorization");
    const RemoteAnswer answer = answerRequest(
        {.method = std::string_view(method.constData(), static_cast<std::size_t>(method.size())),
         .target = std::string_view(target.constData(), static_cast<std::size_t>(target.size())),
         .authorization =
             authorization.isEmpty()
                 ? std::nullopt
                 : std::optional<std::string_view>(std::string_view(
                       authorization.constData(), static_cast<std::size_t>(authorization.size())))},
        token_, documents_, pageFile);
    QHttpServerResponder responder = makeResponder(request, socket);
    responder.writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(answer.status));
    for (const auto& [name, value] : answer.headers) responder.writeHeader(name, value);
    // Taken from the full body even for a HEAD, whose own body is then sent empty.
    responder.writeHeader("Content-Length", QByteArray::number(answer.body.size()));
    responder.writeBody(answer.headOnly ? QByteArray() : answer.body);
    return true;
}

// Every request is handled above.
void RemoteServer::missingHandler(const QHttpServerRequest&, QTcpSocket*) {}

}  // namespace kyrno::remote
