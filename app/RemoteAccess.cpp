#include "RemoteAccess.h"

#include <QHostAddress>
#include <QNetworkInterface>
#include <QUrl>
#include <variant>

#include "BearerToken.h"
#include "DocumentCache.h"
#include "IniFile.h"
#include "RemoteServer.h"
#include "TlsFiles.h"

namespace kyrno {

namespace {

// The host a browser elsewhere reaches a wildcard address by: the first non-loopback IPv4
// address of an interface that is up, or this machine's own.
QString reachableHost(const QHostAddress& address) {
    if (address != QHostAddress::AnyIPv4 && address != QHostAddress::AnyIPv6 &&
        address != QHostAddress::Any) {
        return address.toString();
    }
    for (const QHostAddress& candidate : QNetworkInterface::allAddresses()) {
        if (candidate.protocol() == QAbstractSocket::IPv4Protocol && !candidate.isLoopback()) {
            return candidate.toString();
        }
    }
    return QHostAddress(QHostAddress::LocalHost).toString();
}

}  // namespace

RemoteAccess::RemoteAccess(std::string configPath, std::function<remote::RemoteSnapshot()> snapshot,
                           QObject* parent)
    : QObject(parent), configPath_(std::move(configPath)), snapshot_(std::move(snapshot)) {}

RemoteAccess::~RemoteAccess() = default;

void RemoteAccess::load() {
    settings_ = readRemoteSettings(IniFile(configPath_));
    if (settings_.enabled && settings_.token.empty()) {
        settings_.token = remote::makeToken();
        save();
    } else if (settings_.enabled) {
        // A file copied in with its token must not stay readable by others.
        keepPrivate(configPath_);
    }
    serve();
}

RemoteAccess::State RemoteAccess::state() const {
    State state;
    state.enabled = settings_.enabled;
    state.serving = server_ != nullptr;
    state.tls = settings_.tls();
    state.address = QString::fromStdString(settings_.address);
    state.port = settings_.port;
    state.problem = problem_;
    if (settings_.enabled) {
        QUrl url;
        url.setScheme(state.tls ? "https" : "http");
        url.setHost(reachableHost(QHostAddress(state.address)));
        url.setPort(settings_.port);
        url.setPath("/");
        url.setFragment("token=" + QString::fromStdString(settings_.token));
        state.url = url.toString();
    }
    return state;
}

void RemoteAccess::setEnabled(bool on) {
    RemoteSettings next = settings_;
    next.enabled = on;
    if (on && next.token.empty()) next.token = remote::makeToken();
    change(next);
}

void RemoteAccess::makeNewToken() {
    RemoteSettings next = settings_;
    next.token = remote::makeToken();
    change(next);
}

void RemoteAccess::setAddress(const QString& address) {
    RemoteSettings next = settings_;
    next.address = address.toStdString();
    change(next);
}

void RemoteAccess::change(const RemoteSettings& settings) {
    if (settings == settings_) return;
    settings_ = settings;
    save();
    serve();
}

// The server is made anew with each change: the old token's connections go with the old one.
void RemoteAccess::serve() {
    server_.reset();
    problem_.clear();
    if (settings_.enabled) {
        const QHostAddress address(QString::fromStdString(settings_.address));
        std::optional<QSslConfiguration> tls;
        if (address.isNull()) {
            problem_ = QStringLiteral("%1 is no IP address")
                           .arg(QString::fromStdString(settings_.address));
        } else if (settings_.tls()) {
            // Without both files it does not fall back to plain HTTP: the operator asked for TLS.
            auto configuration =
                remote::tlsConfiguration(QString::fromStdString(settings_.certificate),
                                         QString::fromStdString(settings_.key));
            if (auto* problem = std::get_if<QString>(&configuration)) {
                problem_ = *problem;
            } else {
                tls = std::get<QSslConfiguration>(configuration);
            }
        }
        if (problem_.isEmpty()) {
            if (!cache_) cache_ = std::make_unique<remote::DocumentCache>(snapshot_);
            auto server = std::make_unique<remote::RemoteServer>(
                settings_.token, [cache = cache_.get()]() -> const remote::RemoteDocuments& {
                    return cache->documents();
                });
            if (const std::optional<QString> problem =
                    server->listen(address, settings_.port, tls)) {
                problem_ = QStringLiteral("Cannot listen on %1:%2: %3")
                               .arg(QString::fromStdString(settings_.address))
                               .arg(settings_.port)
                               .arg(*problem);
            } else {
                server_ = std::move(server);
            }
        }
        if (!problem_.isEmpty()) qWarning("Remote access: %s", qUtf8Printable(problem_));
    }
    emit changed();
}

// A file that cannot be written keeps the change for this session only, said on the log: the
// dialog's change must not wait for a box.
void RemoteAccess::save() {
    try {
        IniFile file(configPath_);
        writeRemoteSettings(file, settings_);
    } catch (const IniWriteError& error) {
        qWarning("Remote access: %s", error.what());
        return;
    }
    if (!settings_.token.empty() && !keepPrivate(configPath_)) {
        qWarning("Remote access: cannot make %s private to its owner", configPath_.c_str());
    }
}

}  // namespace kyrno
