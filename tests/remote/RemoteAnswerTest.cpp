/*
 * Calls answerRequest directly, with no socket: the token, a source of documents and a lookup of
 * page files are passed in, and the status, headers and body that come back are checked. Served
 * supplies both callbacks and counts the calls for the documents, which shows that a refused
 * request does not cause them to be made.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "RemoteAnswer.h"

namespace kyrno::remote {
namespace {

const std::string kToken = "s3cr3t-t0ken_abcdefghijklmnopqrstuvwxyz01234";

// The page's files and the documents, with a count of the times the documents were asked for.
struct Served {
    // The metrics text comes first, then the status JSON.
    RemoteDocuments documents{"kyrno_run_active 0\n", "{\"run\":{}}"};
    int asked = 0;
    std::map<std::string, QByteArray> files{{"index.html", "<html>"}, {"page.js", "go()"}};

    RemoteAnswer answer(const char* method, const char* target,
                        std::optional<std::string_view> authorization,
                        std::string_view token = kToken) {
        // Both callbacks work on this object: the first hands out a reference to the member, so a
        // test can compare a body with served.documents afterwards.
        return answerRequest(
            {method, target, authorization}, token,
            [this]() -> const RemoteDocuments& {
                ++asked;
                return documents;
            },
            [this](std::string_view file) -> std::optional<QByteArray> {
                const auto found = files.find(std::string(file));
                // No value means that there is no such file, which becomes the 404 of
                // /missing.css; an empty file would be a value.
                if (found == files.end()) return std::nullopt;
                return found->second;
            });
    }
};

// Gives the first header whose name matches letter for letter. No value tells a header that is
// missing from one that is empty.
std::optional<QByteArray> header(const RemoteAnswer& answer, const char* name) {
    for (const auto& [key, value] : answer.headers) {
        if (key == name) return value;
    }
    return std::nullopt;
}

TEST(RemoteAnswer, TheDataRoutesAskForTheBearerToken) {
    const std::string good = "Bearer " + kToken;
    // As long as the right token and different only in its last character, so a check of the
    // length or of a leading part would wrongly accept it.
    const std::string wrong = "Bearer " + kToken.substr(0, kToken.size() - 1) + "5";
    struct Case {
        const char* target;
        // A view into good or wrong above, which outlive the table.
        std::optional<std::string_view> authorization;
        int status;
        const char* contentType;
        // The documents are made only for those let in to them.
        bool documents = false;
    };
    const Case cases[] = {
        {"/metrics", std::nullopt, 401, "text/plain; charset=utf-8"},
        {"/metrics", wrong, 401, "text/plain; charset=utf-8"},
        {"/metrics", "Basic x", 401, "text/plain; charset=utf-8"},
        {"/metrics", "Bearer", 401, "text/plain; charset=utf-8"},
        {"/metrics", good, 200, "text/plain; version=0.0.4; charset=utf-8", true},
        {"/api/status", std::nullopt, 401, "text/plain; charset=utf-8"},
        {"/api/status", wrong, 401, "text/plain; charset=utf-8"},
        {"/api/status?token=x", good, 200, "application/json", true},
        // The page holds no data: it needs no token, and a token changes nothing.
        {"/", std::nullopt, 200, "text/html; charset=utf-8"},
        {"/page.js", wrong, 200, "text/javascript; charset=utf-8"},
        {"/missing.css", std::nullopt, 404, "text/plain; charset=utf-8"},
    };
    for (const Case& c : cases) {
        // A new Served for each case starts the count at zero.
        Served served;
        const RemoteAnswer answer = served.answer("GET", c.target, c.authorization);
        EXPECT_EQ(answer.status, c.status) << c.target;
        EXPECT_EQ(header(answer, "Content-Type"), QByteArray(c.contentType)) << c.target;
        // The header must come with a 401 and must be absent from the other answers.
        EXPECT_EQ(header(answer, "WWW-Authenticate").has_value(), c.status == 401) << c.target;
        EXPECT_EQ(served.asked, c.documents ? 1 : 0) << c.target;
    }
}

TEST(RemoteAnswer, TheBodiesAndTheirHeaders) {
    Served served;
    const std::string good = "Bearer " + kToken;
    const RemoteAnswer metrics = served.answer("GET", "/metrics", good);
    EXPECT_EQ(metrics.body, served.documents.metrics);
    EXPECT_EQ(header(metrics, "Cache-Control"), "no-store");
    const RemoteAnswer status = served.answer("GET", "/api/status", good);
    EXPECT_EQ(status.body, served.documents.status);
    EXPECT_EQ(header(status, "Cache-Control"), "no-store");
    const RemoteAnswer page = served.answer("GET", "/", std::nullopt);
    EXPECT_EQ(page.body, "<html>");
    EXPECT_EQ(header(page, "Referrer-Policy"), "no-referrer");
    // An assertion, because the next line dereferences the value.
    ASSERT_TRUE(header(page, "Content-Security-Policy"));
    EXPECT_TRUE(header(page, "Content-Security-Policy")->contains("default-src 'self'"));
}

TEST(RemoteAnswer, OnlyReadingIsAnsweredAndHeadKeepsItsBody) {
    Served served;
    const std::string good = "Bearer " + kToken;
    // The right token is sent each time, so the 405 is owed to the method alone. The count below
    // shows that the documents were not made for it.
    for (const char* method : {"POST", "PUT", "DELETE", "PATCH", "OPTIONS", "TRACE", "UNKNOWN"}) {
        const RemoteAnswer answer = served.answer(method, "/metrics", good);
        EXPECT_EQ(answer.status, 405) << method;
        EXPECT_EQ(header(answer, "Allow"), "GET, HEAD") << method;
    }
    EXPECT_EQ(served.asked, 0);
    // The answer to HEAD still carries the full body, so its length can be reported; headOnly
    // tells the sender to hold the body back.
    const RemoteAnswer head = served.answer("HEAD", "/api/status", good);
    EXPECT_EQ(head.status, 200);
    EXPECT_TRUE(head.headOnly);
    EXPECT_EQ(head.body, served.documents.status) << "its length goes out";
    EXPECT_FALSE(served.answer("GET", "/api/status", good).headOnly);
}

// An empty token has to mean that access is closed. A plain comparison would find the nothing that
// follows "Bearer " equal to the nothing that is set, and let the first request in.
TEST(RemoteAnswer, NoTokenSetLetsNobodyIn) {
    Served served;
    EXPECT_EQ(served.answer("GET", "/metrics", "Bearer ", "").status, 401);
    EXPECT_EQ(served.answer("GET", "/metrics", "Bearer x", "").status, 401);
}

}  // namespace
}  // namespace kyrno::remote
