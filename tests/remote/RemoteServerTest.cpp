/*
 * Starts a RemoteServer on a loopback port and talks to it through plain sockets or curl. The
 * server runs on the test's own thread and depends on its event loop, while the clients block, so
 * client code goes through whileServing, which runs it on a second thread and returns what it
 * collected for checking afterwards. ServerFixture owns the documents and the server, and is
 * already listening when a test reads the port.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <variant>
#include <vector>

#include "LoopbackHttp.h"
#include "RemoteServer.h"
#include "TlsFiles.h"

namespace kyrno::remote {
namespace {

using namespace std::chrono_literals;
using testing::LoopbackConnection;

const std::string kServerToken = "Tq3m_8bP0xW5kYv2LrC9eN1sHdA7uGzJf4iOaMtQ6Ec";

// Runs a client on a thread of its own while this thread's event loop serves it.
template <typename Client>
auto whileServing(Client&& client) {
    // A client blocks until its answer comes. Run on this thread, it would keep the event loop
    // from producing that answer, and both would wait.
    auto done = std::async(std::launch::async, std::forward<Client>(client));
    // A wait of zero only asks whether the client is done, so the loop gets back to the server's
    // events at once.
    while (done.wait_for(0ms) != std::future_status::ready) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(1ms);
    }
    // Hands over the client's result, or throws here what the client threw.
    return done.get();
}

// HTTP/1.1 keeps a connection open unless told otherwise, so several of these can follow one
// another on one socket. With an empty authorization the header is left out altogether; the last
// blank line ends the head.
std::string request(const std::string& method, const std::string& target,
                    const std::string& authorization = {}) {
    std::string text = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    if (!authorization.empty()) text += "Authorization: " + authorization + "\r\n";
    return text + "\r\n";
}

struct ServerFixture {
    explicit ServerFixture(ConnectionLimits limits = {},
                           const std::optional<QSslConfiguration>& tls = std::nullopt)
        : server(
              kServerToken, [this]() -> const RemoteDocuments& { return documents; }, limits) {
        // Port 0 lets the system pick a free one, so tests do not collide; server.port() tells
        // which. A returned text is the reason for a failure, no value means success.
        const std::optional<QString> problem = server.listen(QHostAddress::LocalHost, 0, tls);
        // The message dereferences problem, which holds a value whenever the message is evaluated:
        // gtest does that only if the expectation fails.
        EXPECT_FALSE(problem) << problem->toStdString();
    }
    // Declared before the server, so it is built first and destroyed last: the server's callback
    // returns a reference to it.
    RemoteDocuments documents{"kyrno_run_active 1\n", "{\"run\":{\"active\":true}}"};
    RemoteServer server;
};

TEST(RemoteServer, AnswersEachRouteOnOneKeptConnection) {
    ServerFixture fixture;
    // Read here, on the server's thread, so that the client thread needs only the number and does
    // not touch the server.
    const std::uint16_t port = fixture.server.port();
    const std::string bearer = "Bearer " + kServerToken;
    struct Case {
        std::string request;
        int status;
        // In lower case, as the answer's header map is searched with exactly this key.
        const char* header;
        const char* value;
    };
    const std::vector<Case> cases{
        {request("GET", "/"), 200, "content-type", "text/html; charset=utf-8"},
        {request("GET", "/page.css"), 200, "content-type", "text/css; charset=utf-8"},
        {request("GET", "/metrics"), 401, "www-authenticate", "Bearer"},
        {request("GET", "/metrics", "Bearer wrong"), 401, "www-authenticate", "Bearer"},
        {request("GET", "/api/status"), 401, "www-authenticate", "Bearer"},
        {request("GET", "/metrics", bearer), 200, "content-type",
         "text/plain; version=0.0.4; charset=utf-8"},
        {request("GET", "/api/status?since=3", bearer), 200, "cache-control", "no-store"},
        {request("POST", "/metrics", bearer), 405, "allow", "GET, HEAD"},
        {request("DELETE", "/", bearer), 405, "allow", "GET, HEAD"},
        {request("GET", "/%2e%2e/config.ini"), 400, "content-type", "text/plain; charset=utf-8"},
        {request("GET", "/page.js%00.png"), 400, "content-type", "text/plain; charset=utf-8"},
        {request("GET", "/nothing.html"), 404, "content-type", "text/plain; charset=utf-8"},
    };
    const auto answers = whileServing([&] {
        LoopbackConnection connection(port);
        std::vector<std::optional<testing::HttpAnswer>> got;
        // All the requests share one connection, so a 400, 401, 404 or 405 must leave it open: if
        // one closed it, the cases after it would get no answer.
        for (const Case& c : cases) got.push_back(connection.exchange(c.request));
        return got;
    });
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // Stops the test at a missing answer, which the next lines would dereference.
        ASSERT_TRUE(answers[i]) << cases[i].request;
        EXPECT_EQ(answers[i]->status, cases[i].status) << cases[i].request;
        EXPECT_EQ(answers[i]->headers.at(cases[i].header), cases[i].value) << cases[i].request;
    }
    // These indices follow the table: 5 is /metrics with the token, 6 is /api/status with it, and
    // 0 is the page. A case put in before them shifts them.
    EXPECT_EQ(answers[5]->body, "kyrno_run_active 1\n");
    EXPECT_EQ(answers[6]->body, "{\"run\":{\"active\":true}}");
    EXPECT_NE(answers[0]->body.find("page.js"), std::string::npos) << answers[0]->body;
}

TEST(RemoteServer, HeadGivesTheLengthWithoutTheBody) {
    ServerFixture fixture;
    const std::uint16_t port = fixture.server.port();
    const auto [head, next] = whileServing([&] {
        LoopbackConnection connection(port);
        // Content-Length announces a body that does not follow, so exchange is told by the false
        // not to wait for one.
        auto head =
            connection.exchange(request("HEAD", "/api/status", "Bearer " + kServerToken), false);
        // Had a body come after the head, it would be read here as the next answer's start.
        auto next = connection.exchange(request("GET", "/metrics", "Bearer " + kServerToken));
        return std::pair(head, next);
    });
    ASSERT_TRUE(head);
    EXPECT_EQ(head->status, 200);
    EXPECT_EQ(head->headers.at("content-length"), std::to_string(fixture.documents.status.size()));
    ASSERT_TRUE(next);
    EXPECT_EQ(next->status, 200);
    EXPECT_EQ(next->body, "kyrno_run_active 1\n");
}

// Each client that breaks a bound is dropped, and the next client is served as before.
// Each client that breaks a bound is dropped by that bound (told by when it goes), and the next
// client is served as before.
TEST(RemoteServer, ClientsBreakingABoundAreDroppedAndOthersServed) {
    // The bounds are set apart so that the time of closing tells which one acted: a slow request
    // has to go between 900 and 1400 ms, before the 1500 ms of idling could end it, and a silent
    // client no sooner than 1400 ms.
    ConnectionLimits limits;
    limits.maxRequestBytes = 4096;
    limits.requestTime = 1000ms;
    limits.idleTime = 1500ms;
    limits.maxUnreadAnswerBytes = 1024 * 1024;
    ServerFixture fixture(limits);
    // Six such answers come to 1200 KiB, past the 1024 KiB that may wait unread. The sockets' own
    // buffers take up some too, so the last case asks for a hundred.
    fixture.documents.status = QByteArray(200 * 1024, ' ');
    const std::uint16_t port = fixture.server.port();
    using Seconds = std::chrono::duration<double>;
    struct Case {
        const char* name;
        std::function<void(LoopbackConnection&)> misbehave;
        // When the connection must be gone, counted from the case's start.
        Seconds earliest;
        Seconds latest;
    };
    const std::vector<Case> cases{
        {"huge headers",
         [](LoopbackConnection& c) {
             // The header has no end, so the 4096 bytes must be counted while the request is still
             // coming in, not once it is complete.
             c.send("GET / HTTP/1.1\r\nX-Filler: " + std::string(64 * 1024, 'a'));
         },
         0s, 500ms},
        {"many headers",
         [](LoopbackConnection& c) {
             std::string text = "GET / HTTP/1.1\r\n";
             // Each line is short, but the 500 together make 4890 bytes: 10 of 8 bytes, 90 of 9
             // and 400 of 10.
             for (int i = 0; i < 500; ++i) text += "X-" + std::to_string(i) + ": y\r\n";
             c.send(text + "\r\n");
         },
         0s, 500ms},
        {"a body after its head",
         [](LoopbackConnection& c) {
             // This head is short and complete; it is the body that goes past the bound.
             c.send("POST /metrics HTTP/1.1\r\nContent-Length: 100000\r\n\r\n" +
                    std::string(100000, 'x'));
         },
         0s, 500ms},
        // A byte every 50 ms keeps the connection from idling: the request's time ends it.
        {"slow request",
         [](LoopbackConnection& c) {
             // At 50 ms a byte these 46 bytes need about 2.3 s, more than the 1000 ms a request
             // may take. The blank line that would complete the head is left out.
             const std::string text = "GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\nX: 1\r\n";
             for (const char byte : text) {
                 // A failed send means that the server has closed the connection. Going on would
                 // add the remaining pauses to the measured time and push it past the 1400 ms.
                 if (!c.send(std::string(1, byte))) return;
                 std::this_thread::sleep_for(50ms);
             }
         },
         900ms, 1400ms},
        {"idle", [](LoopbackConnection&) {}, 1400ms, 2500ms},
        {"garbage",
         [](LoopbackConnection& c) {
             // The length is given because the bytes include zeros: without it the string would
             // end before the first of them, after four bytes. The window is wide enough for
             // closing at once or by either time bound.
             c.send(std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03\r\n\r\n", 15));
         },
         0s, 2500ms},
        {"answers left unread",
         [](LoopbackConnection& c) {
             // The client sends for about half a second and reads nothing. Being gone by 1400 ms
             // puts the closing ahead of the idle bound.
             for (int i = 0; i < 100; ++i) {
                 if (!c.send(request("GET", "/api/status", "Bearer " + kServerToken))) return;
                 std::this_thread::sleep_for(5ms);
             }
         },
         0s, 1400ms},
    };
    for (const Case& c : cases) {
        const auto [gone, served] = whileServing([&] {
            const auto start = std::chrono::steady_clock::now();
            LoopbackConnection bad(port);
            c.misbehave(bad);
            // The wait is longer than the latest time in the table, 2.5 s, so a connection that
            // closes late is reported with its true time.
            const bool closed = bad.closedWithin(3s);
            const Seconds gone = std::chrono::steady_clock::now() - start;
            LoopbackConnection good(port);
            // A connection that stayed open is reported as -1 s, which lies below every earliest
            // time and so fails the first check.
            return std::pair(closed ? gone : Seconds(-1),
                             good.exchange(request("GET", "/metrics", "Bearer " + kServerToken)));
        });
        EXPECT_GE(gone.count(), c.earliest.count()) << c.name;
        EXPECT_LE(gone.count(), c.latest.count()) << c.name;
        ASSERT_TRUE(served) << c.name;
        EXPECT_EQ(served->status, 200) << c.name;
    }
    // The last client has hung up, but the server learns of it only through its event loop; a
    // little more serving lets it drop the connection before the count is read.
    whileServing([] { std::this_thread::sleep_for(100ms); });
    EXPECT_EQ(fixture.server.openConnections(), 0);
}

TEST(RemoteServer, ConnectionsPastTheCapAreClosedAsTheyCome) {
    ConnectionLimits limits;
    limits.maxConnections = 5;
    ServerFixture fixture(limits);
    const std::uint16_t port = fixture.server.port();
    const auto [refused, servedAfter] = whileServing([&] {
        std::vector<std::unique_ptr<LoopbackConnection>> held;
        for (int i = 0; i < 5; ++i) {
            held.push_back(std::make_unique<LoopbackConnection>(port));
            // Each is accepted before the next comes.
            held.back()->exchange(request("GET", "/"));
        }
        // The sixth connection, one past the cap. It sends nothing, so its closing cannot be the
        // answer to a request.
        LoopbackConnection extra(port);
        const bool refused = extra.closedWithin(1s);
        // Hanging up frees the five places, and the pause gives the server time to notice. Without
        // it the later client could still find the cap reached.
        held.clear();
        std::this_thread::sleep_for(200ms);
        LoopbackConnection later(port);
        return std::pair(refused, later.exchange(request("GET", "/")));
    });
    EXPECT_TRUE(refused);
    ASSERT_TRUE(servedAfter);
    EXPECT_EQ(servedAfter->status, 200);
}

// A key and a self-signed certificate for 127.0.0.1, made by openssl.
std::optional<QSslConfiguration> selfSignedTls(const QTemporaryDir& folder) {
    const QString openssl = QStandardPaths::findExecutable("openssl");
    if (openssl.isEmpty()) return std::nullopt;
    QProcess make;
    make.start(openssl,
               {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1", "-keyout",
                folder.filePath("key.pem"), "-out", folder.filePath("cert.pem")});
    if (!make.waitForFinished(20000) || make.exitCode() != 0) return std::nullopt;
    auto configuration = tlsConfiguration(folder.filePath("cert.pem"), folder.filePath("key.pem"));
    // The variant holds either a configuration or the text of a problem. The text is reported
    // here, since the empty result cannot carry it to the caller.
    if (auto* problem = std::get_if<QString>(&configuration)) {
        ADD_FAILURE() << problem->toStdString();
        return std::nullopt;
    }
    return std::get<QSslConfiguration>(configuration);
}

TEST(RemoteServer, ServesOverTlsWithTheConfiguredCertificate) {
    const QString curl = QStandardPaths::findExecutable("curl");
    if (curl.isEmpty()) GTEST_SKIP() << "curl is not installed";
    // Must outlive the curl runs: the folder is deleted with this object, and curl reads cert.pem
    // from it.
    QTemporaryDir folder;
    const std::optional<QSslConfiguration> tls = selfSignedTls(folder);
    ASSERT_TRUE(tls) << "openssl could not make a certificate";
    ServerFixture fixture({}, tls);
    const std::uint16_t port = fixture.server.port();
    // Blocks for up to 20 s, so it is called only inside whileServing. The QProcess is made, used
    // and destroyed on the client's thread, and its wait functions need no event loop there.
    const auto run = [&curl](const QStringList& arguments) {
        QProcess process;
        process.start(curl, arguments);
        process.waitForFinished(20000);
        return std::pair(process.exitCode(), process.readAllStandardOutput().toStdString());
    };
    const QString base = QStringLiteral("https://127.0.0.1:%1").arg(port);
    // C++ leaves open which of the two runs goes first; neither depends on the other.
    const auto [secure, plain] = whileServing([&] {
        return std::pair(run({"-s", "--cacert", folder.filePath("cert.pem"), "-H",
                              QString::fromStdString("Authorization: Bearer " + kServerToken),
                              base + "/metrics"}),
                         run({"-s", "-m", "5", QStringLiteral("http://127.0.0.1:%1/").arg(port)}));
    });
    // curl has only cert.pem to trust, so an exit code of 0 shows that the server presented the
    // configured certificate.
    EXPECT_EQ(secure.first, 0);
    EXPECT_EQ(secure.second, "kyrno_run_active 1\n");
    // A plain request must not get an answer here. The limit of 5 s ends curl if the server merely
    // keeps it waiting.
    EXPECT_NE(plain.first, 0) << "plain HTTP was answered on the TLS port: " << plain.second;
}

// The first server holds its port while the second asks for the same one. The failure comes back
// as a text, and the second, not listening, reports port 0. No client takes part, so no event loop
// has to run.
TEST(RemoteServer, ABusyPortIsToldNotThrown) {
    ServerFixture first;
    RemoteServer second(kServerToken,
                        [&first]() -> const RemoteDocuments& { return first.documents; });
    const std::optional<QString> problem =
        second.listen(QHostAddress::LocalHost, first.server.port(), std::nullopt);
    ASSERT_TRUE(problem);
    EXPECT_FALSE(problem->isEmpty());
    EXPECT_EQ(second.port(), 0);
}

}  // namespace
}  // namespace kyrno::remote
