#pragma once

// A plain HTTP/1.1 client on loopback, with blocking POSIX sockets: for a test thread while the
// thread under test runs its event loop. Only what the tests need: one request written as given,
// one answer read by its Content-Length.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace kyrno::testing {

// A loopback port nothing listens on now, of the system's choosing: a server under test may
// listen there.
inline std::uint16_t freeLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    std::uint16_t port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    ::close(fd);
    return port;
}

inline std::string httpRequest(const std::string& target, const std::string& token = {},
                               const std::string& method = "GET") {
    std::string text = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    if (!token.empty()) text += "Authorization: Bearer " + token + "\r\n";
    return text + "\r\n";
}

struct HttpAnswer {
    int status = 0;
    // Names in lower case.
    std::map<std::string, std::string> headers;
    std::string body;
};

class LoopbackConnection {
public:
    explicit LoopbackConnection(std::uint16_t port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~LoopbackConnection() { ::close(fd_); }
    LoopbackConnection(const LoopbackConnection&) = delete;
    LoopbackConnection& operator=(const LoopbackConnection&) = delete;

    bool connected() const { return connected_; }

    // False once the server closed or reset the connection.
    bool send(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (sent <= 0) return false;
            bytes.remove_prefix(static_cast<std::size_t>(sent));
        }
        return true;
    }

    // The next answer; none when the connection ends first or nothing whole comes in time. The
    // answer to a HEAD has a Content-Length and no body.
    std::optional<HttpAnswer> read(bool withBody = true,
                                   std::chrono::milliseconds limit = std::chrono::seconds(5)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (true) {
            if (std::optional<HttpAnswer> answer = takeAnswer(withBody)) return answer;
            if (!receive(deadline)) return std::nullopt;
        }
    }

    // Whether the server closed (or reset) the connection within the limit, reading and
    // dropping whatever it sent first.
    bool closedWithin(std::chrono::milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            if (!receive(deadline) && ended_) return true;
        }
        return false;
    }

    std::optional<HttpAnswer> exchange(std::string_view request, bool withBody = true) {
        if (!send(request)) return std::nullopt;
        return read(withBody);
    }

private:
    // False at the deadline or at the connection's end.
    bool receive(std::chrono::steady_clock::time_point deadline) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd waiting{fd_, POLLIN, 0};
        if (::poll(&waiting, 1, static_cast<int>(left.count())) <= 0) return false;
        char buffer[65536];
        const ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
        if (got <= 0) {
            ended_ = true;
            return false;
        }
        pending_.append(buffer, static_cast<std::size_t>(got));
        return true;
    }

    std::optional<HttpAnswer> takeAnswer(bool withBody) {
        const std::size_t headEnd = pending_.find("\r\n\r\n");
        if (headEnd == std::string::npos) return std::nullopt;
        HttpAnswer answer;
        const std::string head = pending_.substr(0, headEnd);
        std::size_t lineEnd = head.find("\r\n");
        const std::string statusLine = head.substr(0, lineEnd);
        if (statusLine.size() < 12) return std::nullopt;
        answer.status = std::stoi(statusLine.substr(9, 3));
        while (lineEnd != std::string::npos) {
            const std::size_t start = lineEnd + 2;
            lineEnd = head.find("\r\n", start);
            const std::string line = head.substr(
                start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
            const std::size_t colon = line.find(':');
            if (colon == std::string::npos) continue;
            std::string name = line.substr(0, colon);
            for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            std::string value = line.substr(colon + 1);
            value.erase(0, value.find_first_not_of(' '));
            answer.headers[name] = value;
        }
        const auto length = answer.headers.find("content-length");
        const std::size_t bodyLength =
            length == answer.headers.end() || !withBody ? 0 : std::stoul(length->second);
        if (pending_.size() < headEnd + 4 + bodyLength) return std::nullopt;
        answer.body = pending_.substr(headEnd + 4, bodyLength);
        pending_.erase(0, headEnd + 4 + bodyLength);
        return answer;
    }

    int fd_;
    bool connected_ = false;
    bool ended_ = false;
    std::string pending_;
};

}  // namespace kyrno::testing
