// The remote access of the real window on the real event loop, against kyrno-sim on
// pseudo-terminals: off it listens on nothing; on, it refuses what it must, a real Prometheus
// scrapes it, and clients at it leave the serial lines exactly as they were.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <fstream>
#include <set>
#include <sstream>

#include "Cal3300.h"
#include "RemoteAccess.h"
#include "RemoteRig.h"

namespace kyrno {
namespace {

// The TCP ports this process listens on, from the kernel's tables and its own descriptors.
std::set<int> listeningPorts() {
    // A descriptor that is a socket links to a name holding its inode, and the kernel's tables
    // carry the same inode in each row. Those tables list other processes' sockets too, so the
    // inode is what narrows them to this process.
    std::set<std::string> inodes;
    // The socket links point at no real path, so Qt takes them for broken links and lists them
    // only with QDir::System; without that flag the set would stay empty and the "listens on
    // nothing" checks would pass whatever happened.
    for (const QFileInfo& fd : QDir("/proc/self/fd").entryInfoList(QDir::System | QDir::Files)) {
        const QString target =
            fd.symLinkTarget().isEmpty() ? QFile::symLinkTarget(fd.filePath()) : fd.symLinkTarget();
        // Qt may return the target as an absolute path under the fd folder, so only its last
        // component is compared.
        const QString name = QFileInfo(target).fileName();
        // For "socket:[48213]", mid(8) leaves "48213]" and chopped(1) leaves "48213", the form the
        // tables print.
        if (name.startsWith("socket:[")) inodes.insert(name.mid(8).chopped(1).toStdString());
    }
    // A set, so a port listened on over both IPv4 and IPv6 counts once.
    std::set<int> ports;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream lines(table);
        std::string line;
        // The first line of each table is its column heading.
        std::getline(lines, line);
        while (std::getline(lines, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
            fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >>
                timeout >> inode;
            // 0A is the kernel's code for a socket in the LISTEN state; established connections,
            // which have local ports as well, are left out.
            if (state == "0A" && inodes.count(inode)) {
                // The local field is address and port in hexadecimal: "0100007F:1F90" gives
                // "1F90", read in base 16 as 8080.
                ports.insert(std::stoi(local.substr(local.find(':') + 1), nullptr, 16));
            }
        }
    }
    return ports;
}

TEST(RemoteOnPty, OffByDefaultNothingListens) {
    RemoteRig remote(false);
    const std::unique_ptr<TMivraForm> form = remote.rig.startPresent();
    ASSERT_NE(form, nullptr) << "kyrno-sim did not come up";
    EXPECT_FALSE(form->remoteAccess().state().enabled);
    // The whole set is compared, so a listener opened by anything else in this test process would
    // fail this too.
    EXPECT_EQ(listeningPorts(), std::set<int>{});
    // No token exists until the access is first enabled; turning it on below creates one.
    EXPECT_EQ(remote.rig.settings_.read("Remote", "Token"), std::nullopt);

    // Turned on from the window it listens, and off again it listens on nothing.
    form->remoteAccess().setEnabled(true);
    EXPECT_EQ(listeningPorts(), std::set<int>{remote.port});
    EXPECT_EQ(remote.rig.settings_.read("Remote", "Token")->size(), 43u);
    form->remoteAccess().setEnabled(false);
    EXPECT_EQ(listeningPorts(), std::set<int>{});
    form->FormDestroy();
}

// The order matters: the token read after the start serves every step up to makeNewToken, which
// ends its validity, and FormDestroy comes last because it saves the settings.
TEST(RemoteOnPty, RefusesWhatItMustAndARealPrometheusScrapesTheControllersTemperature) {
    const QString prometheus = QStandardPaths::findExecutable("prometheus");
    ASSERT_FALSE(prometheus.isEmpty()) << "prometheus is not installed (scripts/setup.sh)";
    RemoteRig remote(true);
    RealPanelRig& rig = remote.rig;
    const std::unique_ptr<TMivraForm> started = rig.startPresent();
    ASSERT_NE(started, nullptr) << "kyrno-sim did not come up";
    TMivraForm& form = *started;
    form.OpenCOM1->trigger();
    ASSERT_TRUE(form.ready()) << ::testing::PrintToString(rig.dialogs.texts());

    // The token was made at the first enable, written back, and the file kept private.
    const std::string token = rig.settings_.read("Remote", "Token").value_or("");
    ASSERT_EQ(token.size(), 43u);
    struct stat mode {};
    ASSERT_EQ(::stat(rig.platform_.settingsPath().c_str(), &mode), 0);
    // The mask drops the file type bits from st_mode, leaving the permissions: read and write for
    // the owner alone.
    EXPECT_EQ(mode.st_mode & 0777, 0600u);
    const RemoteAccess::State state = form.remoteAccess().state();
    EXPECT_TRUE(state.serving);
    EXPECT_EQ(state.url.toStdString(),
              "http://127.0.0.1:" + std::to_string(remote.port) + "/#token=" + token);

    struct Case {
        std::string request;
        int status;  // 0: the connection is dropped
    };
    // The wrong tokens are near misses: one of the right length but shifted by a character, one
    // with a character too many. The 405 cases carry the valid token, so only the method can
    // refuse them. The bad paths carry none and still expect 400, not 401.
    const std::vector<Case> cases{
        {httpRequest("/metrics"), 401},
        {httpRequest("/metrics", token.substr(1) + "A"), 401},
        {httpRequest("/api/status", "x" + token), 401},
        {httpRequest("/metrics", token, "POST"), 405},
        {httpRequest("/api/status", token, "PUT"), 405},
        {httpRequest("/../config.ini"), 400},
        {httpRequest("/%2e%2e/config.ini"), 400},
        {httpRequest("/index.html%00.png"), 400},
        {httpRequest("/api/status", token), 200},
        {"GET / HTTP/1.1\r\nX-Huge: " + std::string(100000, 'h') + "\r\n\r\n", 0},
    };
    const quint16 port = remote.port;
    const auto answers = whileServing(rig, [&] {
        std::vector<int> statuses;
        for (const Case& c : cases) {
            // Each case has its own connection, so one the server drops cannot spoil the next.
            LoopbackConnection connection(port);
            const auto answer = connection.exchange(c.request);
            // With no answer, a connection closed within two seconds counts as 0; one left hanging
            // gives -1, which matches no expected status.
            statuses.push_back(answer
                                   ? answer->status
                                   : (connection.closedWithin(std::chrono::seconds(2)) ? 0 : -1));
        }
        return statuses;
    });
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(answers[i], cases[i].status) << cases[i].request.substr(0, 60);
    }

    // Prometheus on its own loopback port, scraping each second with the token.
    QTemporaryDir folder;
    const quint16 prometheusPort = freeLoopbackPort();
    {
        // The block closes both files, and so flushes them, before Prometheus starts and reads
        // them.
        QFile tokenFile(folder.filePath("token"));
        ASSERT_TRUE(tokenFile.open(QIODevice::WriteOnly));
        tokenFile.write(QByteArray::fromStdString(token));
        QFile config(folder.filePath("prometheus.yml"));
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        // Prometheus rejects a scrape timeout longer than the interval, hence one second for both.
        config.write(QStringLiteral("global:\n  scrape_interval: 1s\n  scrape_timeout: 1s\n"
                                    "scrape_configs:\n  - job_name: kyrno\n"
                                    "    authorization:\n      credentials_file: %1\n"
                                    "    static_configs:\n      - targets: ['127.0.0.1:%2']\n")
                         .arg(folder.filePath("token"))
                         .arg(port)
                         .toUtf8());
    }
    QProcess server;
    server.setProcessChannelMode(QProcess::MergedChannels);
    server.start(prometheus,
                 {"--config.file=" + folder.filePath("prometheus.yml"),
                  "--storage.tsdb.path=" + folder.filePath("data"),
                  QStringLiteral("--web.listen-address=127.0.0.1:%1").arg(prometheusPort)});
    ASSERT_TRUE(server.waitForStarted());
    const std::string query = httpRequest("/api/v1/query?query=kyrno_trap_temperature_celsius");
    std::optional<double> scraped;
    // Early attempts may find Prometheus not yet listening, or answering 200 with an empty result
    // because nothing has been scraped. The 500 ms waits between attempts run the event loop,
    // which must be turning for the scrapes themselves to be answered.
    for (int attempt = 0; attempt < 40 && !scraped; ++attempt) {
        const auto answer = whileServing(rig, [&] {
            LoopbackConnection connection(prometheusPort);
            return connection.exchange(query);
        });
        if (answer && answer->status == 200) {
            const QJsonObject reply =
                QJsonDocument::fromJson(QByteArray::fromStdString(answer->body)).object();
            const QJsonArray result = reply["data"]["result"].toArray();
            // Prometheus gives a sample as a pair of timestamp and value, the value as a string,
            // so it is element 1, taken as text and then converted.
            if (!result.isEmpty()) scraped = result[0]["value"][1].toString().toDouble();
        }
        if (!scraped) rig.runtime.waitFor(milliseconds(500));
    }
    // Stopped before the check below, so a failure prints its complete output, errors included.
    server.terminate();
    server.waitForFinished(5000);
    ASSERT_TRUE(scraped) << server.readAll().toStdString();
    // The heater stands by at set point 2: its reading moves by a tenth or two at most.
    const QJsonObject status =
        QJsonDocument::fromJson(
            whileServing(rig,
                         [&] {
                             LoopbackConnection connection(port);
                             return connection.exchange(httpRequest("/api/status", token))->body;
                         })
                .c_str())
            .object();
    const double shown = status["controller"]["temperature"].toDouble();
    EXPECT_NEAR(*scraped, shown, 1.0);
    EXPECT_NEAR(*scraped, form.Cal33001->setPoint2, 5.0);
    EXPECT_EQ(status["controller"]["line"], "up");
    EXPECT_EQ(status["run"]["stage"], "ready");

    // A new token shuts the old one out at once.
    form.remoteAccess().makeNewToken();
    // Read back from the settings, which shows the new token was stored and not just put to use.
    const std::string fresh = rig.settings_.read("Remote", "Token").value_or("");
    EXPECT_NE(fresh, token);
    const auto [oldStatus, freshStatus] = whileServing(rig, [&] {
        LoopbackConnection first(port);
        // A missing answer becomes 0 below and fails either expectation.
        const auto before = first.exchange(httpRequest("/metrics", token));
        LoopbackConnection second(port);
        const auto after = second.exchange(httpRequest("/metrics", fresh));
        return std::pair(before ? before->status : 0, after ? after->status : 0);
    });
    EXPECT_EQ(oldStatus, 401);
    EXPECT_EQ(freshStatus, 200);
    // The settings saved as the program ends keep the file private.
    form.FormDestroy();
    // Fills mode afresh, so the check sees the file as FormDestroy left it.
    ASSERT_EQ(::stat(rig.platform_.settingsPath().c_str(), &mode), 0);
    EXPECT_EQ(mode.st_mode & 0777, 0600u);
}

}  // namespace
}  // namespace kyrno
