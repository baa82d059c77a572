// Feeds arbitrary requests to the remote access's answer, and arbitrary text into the metrics and
// the status it serves. Input: method, target, Authorization header and a free text, separated
// by line feeds.
#include <QJsonDocument>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "BearerToken.h"
#include "MetricsText.h"
#include "RemoteAnswer.h"
#include "RemoteRoute.h"
#include "StatusJson.h"

namespace {

using namespace kyrno::remote;

const std::string kToken = "Tq3m_8bP0xW5kYv2LrC9eN1sHdA7uGzJf4iOaMtQ6Ec";

std::string_view field(std::string_view& input) {
    const std::size_t end = input.find('\n');
    const std::string_view taken = input.substr(0, end);
    input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
    return taken;
}

void checkAnswer(std::string_view method, std::string_view target, std::string_view authorization) {
    const RemoteDocuments documents{"metrics", "status"};
    bool documentsAsked = false;
    const RemoteAnswer answer = answerRequest(
        {method, target, authorization}, kToken,
        [&]() -> const RemoteDocuments& {
            documentsAsked = true;
            return documents;
        },
        [](std::string_view file) -> std::optional<QByteArray> {
            // No name that leaves the page's folder or hides a byte reaches the files.
            if (file.find("..") != std::string_view::npos ||
                file.find('\0') != std::string_view::npos ||
                file.find('\\') != std::string_view::npos || file.empty() || file.front() == '/') {
                std::abort();
            }
            return std::nullopt;
        });
    const bool reading = method == "GET" || method == "HEAD";
    if (!reading && answer.status != 405) std::abort();
    // Nothing is served without the very token.
    const auto presented = bearerCredentials(authorization);
    if (documentsAsked && (!presented || *presented != kToken)) std::abort();
    if (answer.status == 200 && answer.body.isEmpty()) std::abort();
    // What the route says goes with what was answered.
    const Route route = routeRequest(method, target);
    if (route.kind == Route::Kind::BadRequest && answer.status != 400) std::abort();
}

RemoteSnapshot snapshotWith(std::string_view text) {
    RemoteSnapshot snapshot;
    snapshot.run.stage = std::string(text);
    snapshot.run.stages = {std::string(text), "ready"};
    snapshot.run.step = std::string(text);
    snapshot.controller.inUse = true;
    snapshot.controller.display = std::string(text);
    snapshot.runsEnded = {{std::string(text), std::string(outcomeClass(text)), 1}};
    return snapshot;
}

long linesOf(const std::string& text) {
    return std::count(text.begin(), text.end(), '\n');
}

void checkDocuments(std::string_view text) {
    const RemoteSnapshot snapshot = snapshotWith(text);
    // Every sample stays on its line: a label value adds none.
    if (linesOf(metricsText(snapshot)) != linesOf(metricsText(snapshotWith("x")))) std::abort();
    QJsonParseError error;
    QJsonDocument::fromJson(statusJson(snapshot), &error);
    if (error.error != QJsonParseError::NoError) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string_view method = field(input);
    const std::string_view target = field(input);
    const std::string_view authorization = field(input);
    checkAnswer(method, target, authorization);
    checkDocuments(input);
    return 0;
}
