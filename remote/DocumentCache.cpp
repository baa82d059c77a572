/*
 * Makes both documents from one snapshot, so they agree with each other, and keeps them for later
 * requests.
 */
#include "DocumentCache.h"

#include "MetricsText.h"
#include "StatusJson.h"

namespace kyrno::remote {

DocumentCache::DocumentCache(std::function<RemoteSnapshot()> snapshot, Clock clock)
    : snapshot_(std::move(snapshot)), clock_(std::move(clock)) {}

const RemoteDocuments& DocumentCache::documents() {
    const auto now = clock_();
    if (madeAt_ && now - *madeAt_ < kLifetime) return documents_;
    const RemoteSnapshot snapshot = snapshot_();
    documents_.metrics = QByteArray::fromStdString(metricsText(snapshot));
    documents_.status = statusJson(snapshot);
    // Set last: if making a document throws, the next request tries again.
    madeAt_ = now;
    ++made_;
    return documents_;
}

}  // namespace kyrno::remote
