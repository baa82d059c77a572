/*
 * Turns a request's method, target and authorization into a complete answer, without touching a
 * socket. The route is judged first: errors and page files are answered without a token, while the
 * two data routes pass the bearer check before the documents are fetched. Small builders give each
 * sort of answer its own headers, so that caching differs between page and data. The HEAD mark is
 * put on last, over whatever answer came out.
 */
#include "RemoteAnswer.h"

#include <array>

#include "BearerToken.h"
#include "RemoteRoute.h"

namespace kyrno::remote {

namespace {

RemoteAnswer plain(int status, const char* text) {
    RemoteAnswer answer;
    answer.status = status;
    answer.headers.emplace_back("Content-Type", "text/plain; charset=utf-8");
    answer.body = QByteArray(text) + "\n";
    return answer;
}

RemoteAnswer dataAnswer(const QByteArray& contentType, const QByteArray& body) {
    RemoteAnswer answer;
    answer.headers.emplace_back("Content-Type", contentType);
    // What the program holds changes every second: no copy may be kept, by the browser or a
    // proxy between.
    answer.headers.emplace_back("Cache-Control", "no-store");
    answer.body = body;
    return answer;
}

RemoteAnswer pageAnswer(QByteArray body, std::string_view file) {
    RemoteAnswer answer;
    answer.headers.emplace_back("Content-Type", pageContentType(file));
    // Unlike the data's no-store, no-cache lets a browser keep its copy but makes it ask again
    // before using it.
    answer.headers.emplace_back("Cache-Control", "no-cache");
    // The page loads nothing from elsewhere and shows in no other site's frame; the address
    // with its token goes to nobody as a referrer.
    answer.headers.emplace_back("Content-Security-Policy",
                                "default-src 'self'; img-src 'self' data:; frame-ancestors 'none'");
    answer.headers.emplace_back("Referrer-Policy", "no-referrer");
    answer.headers.emplace_back("X-Content-Type-Options", "nosniff");
    answer.body = std::move(body);
    return answer;
}

bool authorised(const RemoteRequest& request, std::string_view token) {
    if (!request.authorization) return false;
    // A missing header, a value without bearer credentials and a wrong token all end as false, so
    // the caller answers them alike.
    const std::optional<std::string_view> presented = bearerCredentials(*request.authorization);
    return presented && tokenMatches(*presented, token);
}

RemoteAnswer answerRoute(const Route& route, const RemoteRequest& request, std::string_view token,
                         const Documents& documents, const PageFiles& pageFiles) {
    switch (route.kind) {
        case Route::Kind::MethodNotAllowed: {
            RemoteAnswer answer = plain(405, "Method not allowed: this server only reads");
            // HTTP requires a 405 to name the methods that would be accepted.
            answer.headers.emplace_back("Allow", "GET, HEAD");
            return answer;
        }
        case Route::Kind::BadRequest:
            return plain(400, "Bad request");
        case Route::Kind::NotFound:
            return plain(404, "Not found");
        case Route::Kind::Page: {
            std::optional<QByteArray> body = pageFiles(route.file);
            if (!body) return plain(404, "Not found");
            return pageAnswer(std::move(*body), route.file);
        }
        case Route::Kind::Status:
        case Route::Kind::Metrics:
            break;
    }
    // Status and Metrics get here by leaving the switch with break; the other kinds returned
    // inside it. A new kind that needs the token must break as well.
    if (!authorised(request, token)) {
        RemoteAnswer answer = plain(401, "Unauthorized: send the access token as a bearer token");
        answer.headers.emplace_back("WWW-Authenticate", "Bearer");
        return answer;
    }
    if (route.kind == Route::Kind::Metrics) {
        return dataAnswer("text/plain; version=0.0.4; charset=utf-8", documents().metrics);
    }
    return dataAnswer("application/json", documents().status);
}

}  // namespace

RemoteAnswer answerRequest(const RemoteRequest& request, std::string_view token,
                           const Documents& documents, const PageFiles& pageFiles) {
    const Route route = routeRequest(request.method, request.target);
    RemoteAnswer answer = answerRoute(route, request, token, documents, pageFiles);
    // Set on errors too, so a HEAD for an unknown path gets a 404 without a body. The body stays
    // in the answer because its length is still to be sent.
    answer.headOnly = route.headOnly;
    return answer;
}

QByteArray pageContentType(std::string_view file) {
    struct Type {
        std::string_view extension;
        const char* contentType;
    };
    static constexpr std::array kTypes{
        Type{".html", "text/html; charset=utf-8"},
        Type{".css", "text/css; charset=utf-8"},
        Type{".js", "text/javascript; charset=utf-8"},
        Type{".json", "application/json"},
        Type{".webmanifest", "application/manifest+json"},
        Type{".svg", "image/svg+xml"},
        Type{".png", "image/png"},
        Type{".ico", "image/x-icon"},
    };
    // The whole ending is compared, so "data.json" passes over ".js" and stops at ".json". Case
    // counts: "LOGO.PNG" matches nothing and falls through to the general type for bytes.
    for (const Type& type : kTypes) {
        if (file.ends_with(type.extension)) return type.contentType;
    }
    return "application/octet-stream";
}

}  // namespace kyrno::remote
