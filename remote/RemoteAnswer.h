#pragma once

#include <QByteArray>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace kyrno::remote {

// The documents answered until the next are made.
struct RemoteDocuments {
    QByteArray metrics;
    QByteArray status;
};

struct RemoteRequest {
    std::string_view method;
    // As it came: path, query and all.
    std::string_view target;
    // The Authorization header's value; none without one.
    std::optional<std::string_view> authorization;
};

struct RemoteAnswer {
    int status = 200;
    std::vector<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // A HEAD request: the head goes out with the body's length, the body does not.
    bool headOnly = false;
};

// A file of the page by its name under the page's folder; none when there is none.
using PageFiles = std::function<std::optional<QByteArray>(std::string_view file)>;
// The documents of the moment; asked only for a request that is routed and authorised to one.
using Documents = std::function<const RemoteDocuments&()>;

// The answer to a request: the route, then the bearer token for the data routes (an empty token
// lets nobody in), then the document or the page's file.
RemoteAnswer answerRequest(const RemoteRequest& request, std::string_view token,
                           const Documents& documents, const PageFiles& pageFiles);

// The media type of a page file by its extension.
QByteArray pageContentType(std::string_view file);

}  // namespace kyrno::remote
