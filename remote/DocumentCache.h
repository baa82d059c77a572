#pragma once

#include <chrono>
#include <functional>
#include <optional>

#include "RemoteAnswer.h"
#include "RemoteSnapshot.h"

namespace kyrno::remote {

// The documents made from a snapshot at most once a second, whatever the number of clients:
// a request within the second of the last one made is answered with the same text.
class DocumentCache {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    static constexpr std::chrono::milliseconds kLifetime{1000};

    explicit DocumentCache(
        std::function<RemoteSnapshot()> snapshot,
        Clock clock = [] { return std::chrono::steady_clock::now(); });

    const RemoteDocuments& documents();
    // Snapshots taken so far.
    int made() const { return made_; }

private:
    std::function<RemoteSnapshot()> snapshot_;
    Clock clock_;
    std::optional<std::chrono::steady_clock::time_point> madeAt_;
    RemoteDocuments documents_;
    int made_ = 0;
};

}  // namespace kyrno::remote
