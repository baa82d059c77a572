/*
 * A table of requests for routeRequest, which turns a method and a raw target into a kind, a page
 * file and the head-only mark. No file is looked up, so Page means only that the name is
 * acceptable. The method is judged before the path: POST with "/../x" gives MethodNotAllowed,
 * while GET with "/../config.ini" gives BadRequest.
 */
#include <gtest/gtest.h>

#include "RemoteRoute.h"

namespace kyrno::remote {
namespace {

using Kind = Route::Kind;

TEST(RemoteRoute, RequestsGoWhereTheirPathSays) {
    struct Case {
        const char* method;
        const char* target;
        Kind kind;
        // Filled for Page alone; the other kinds must leave it empty.
        const char* file;
    };
    // Query and fragment do not count towards the path, and percent codes are decoded before the
    // name is taken: "/%70age.css" gives "page.css". A slash must be written plainly, as
    // "/icons/phone-192.png" passes and "/icons%2fx.png" does not. The data paths match only in
    // full, so "/metrics/" is not "/metrics".
    const Case cases[] = {
        {"GET", "/", Kind::Page, "index.html"},
        {"GET", "/?token=abc", Kind::Page, "index.html"},
        {"GET", "/page.js", Kind::Page, "page.js"},
        {"GET", "/icons/phone-192.png", Kind::Page, "icons/phone-192.png"},
        {"GET", "/%70age.css", Kind::Page, "page.css"},
        {"GET", "/metrics", Kind::Metrics, ""},
        {"GET", "/metrics?x=1&y=2", Kind::Metrics, ""},
        {"GET", "/api/status", Kind::Status, ""},
        {"GET", "/api/status#fragment", Kind::Status, ""},
        {"HEAD", "/api/status", Kind::Status, ""},
        {"GET", "/api/status/", Kind::NotFound, ""},
        {"GET", "/metrics/", Kind::NotFound, ""},
        // A name that may be one of the page's files: the server looks for it.
        {"GET", "/api", Kind::Page, "api"},
        {"GET", "//metrics", Kind::NotFound, ""},
        {"GET", "/a b", Kind::NotFound, ""},
        {"GET", "/page.js;x", Kind::NotFound, ""},
        // Whatever tries to leave the page's folder, or hide a byte from the checks.
        {"GET", "/../config.ini", Kind::BadRequest, ""},
        {"GET", "/icons/../../x", Kind::BadRequest, ""},
        {"GET", "/%2e%2e/config.ini", Kind::BadRequest, ""},
        {"GET", "/%2E%2E%2Fconfig.ini", Kind::BadRequest, ""},
        {"GET", "/./page.js", Kind::BadRequest, ""},
        {"GET", "/page.js%00.png", Kind::BadRequest, ""},
        {"GET", "/icons%2fx.png", Kind::BadRequest, ""},
        {"GET", "/icons%5cx.png", Kind::BadRequest, ""},
        {"GET", "/icons\\x.png", Kind::BadRequest, ""},
        {"GET", "/bad%", Kind::BadRequest, ""},
        {"GET", "/bad%4", Kind::BadRequest, ""},
        {"GET", "/bad%zz", Kind::BadRequest, ""},
        {"GET", "/line%0afeed", Kind::BadRequest, ""},
        {"GET", "metrics", Kind::BadRequest, ""},
        {"GET", "", Kind::BadRequest, ""},
        {"GET", "http://host/metrics", Kind::BadRequest, ""},
        // Nothing but reading, whatever the path.
        {"POST", "/metrics", Kind::MethodNotAllowed, ""},
        {"PUT", "/", Kind::MethodNotAllowed, ""},
        {"DELETE", "/api/status", Kind::MethodNotAllowed, ""},
        {"OPTIONS", "/", Kind::MethodNotAllowed, ""},
        {"get", "/", Kind::MethodNotAllowed, ""},
        {"POST", "/../x", Kind::MethodNotAllowed, ""},
    };
    for (const Case& c : cases) {
        const Route route = routeRequest(c.method, c.target);
        EXPECT_EQ(route.kind, c.kind) << c.method << " " << c.target;
        EXPECT_EQ(route.file, c.file) << c.method << " " << c.target;
        // The string_view makes this a comparison of the text; two plain char pointers would be
        // compared by address.
        EXPECT_EQ(route.headOnly, std::string_view(c.method) == "HEAD") << c.target;
    }
}

}  // namespace
}  // namespace kyrno::remote
