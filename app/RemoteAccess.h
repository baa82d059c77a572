#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <string>

#include "RemoteSettings.h"
#include "RemoteSnapshot.h"

namespace kyrno {

namespace remote {
class DocumentCache;
class RemoteServer;
}  // namespace remote

// The read-only remote access as the window and its "Remote Access..." dialog see it: whether it
// serves, where, and the address to open with its token. Every change is written to config.ini's
// section "Remote" at once, and the server started again with it; off, no socket listens.
//
// The documents served are made from the window's snapshot at most once a second, whatever the
// number of clients; a request never waits for the lines and never shows a box. A server that
// cannot start (the port taken, an unreadable certificate) is said in problem(), not in a box.
class RemoteAccess : public QObject {
    Q_OBJECT
public:
    struct State {
        bool enabled = false;
        // A socket listens; false while off, and while on but unable to start.
        bool serving = false;
        bool tls = false;
        QString address;
        quint16 port = 0;
        // The page's address with the token in its fragment ("http://192.0.2.7:8417/#token=..."),
        // empty while off. A wildcard address ("0.0.0.0", "::") is shown as one of the machine's
        // own non-loopback addresses.
        QString url;
        // Why it does not serve while enabled; empty otherwise.
        QString problem;
    };

    RemoteAccess(std::string configPath, std::function<remote::RemoteSnapshot()> snapshot,
                 QObject* parent = nullptr);
    ~RemoteAccess() override;

    // Reads the section and serves when it is enabled: once, as the program starts.
    void load();

    State state() const;
    const RemoteSettings& settings() const { return settings_; }
    // The first enable makes the token.
    void setEnabled(bool on);
    // The old token no longer lets anyone in; open pages must be opened again with the new one.
    void makeNewToken();
    // An address of one of the machine's interfaces, "0.0.0.0" for all, "127.0.0.1" for this
    // machine only.
    void setAddress(const QString& address);

signals:
    // The state changed: on or off, the token, the address, a problem.
    void changed();

private:
    void change(const RemoteSettings& settings);
    void serve();
    void save();

    const std::string configPath_;
    std::function<remote::RemoteSnapshot()> snapshot_;
    RemoteSettings settings_;
    std::unique_ptr<remote::DocumentCache> cache_;
    std::unique_ptr<remote::RemoteServer> server_;
    QString problem_;
};

}  // namespace kyrno
