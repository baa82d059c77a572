#pragma once

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "DurableAppend.h"

namespace kyrno {

// A disk whose sync takes its time and fails on demand, keeping what each sync was asked for:
// which file, how many bytes it held when the sync began, when it began and ended. The delay
// stands for the disk, or is added to a real one's sync.
class SlowDisk {
public:
    using Clock = std::chrono::steady_clock;
    struct Sync {
        std::string path;
        off_t size;
        Clock::time_point start;
        Clock::time_point end;
    };

    explicit SlowDisk(std::chrono::milliseconds delay, DurableAppend::Sync disk = {})
        : delay_(delay), disk_(std::move(disk)) {}

    DurableAppend::Sync sync() {
        return [this](int descriptor) {
            const Clock::time_point start = Clock::now();
            struct stat status {};
            ::fstat(descriptor, &status);
            const std::string path =
                std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(descriptor));
            std::this_thread::sleep_for(delay_);
            const int failure = disk_ ? disk_(descriptor) : 0;
            const std::lock_guard lock(mutex_);
            syncs_.push_back({path, status.st_size, start, Clock::now()});
            return failure_ != 0 ? failure_.load() : failure;
        };
    }
    void failWith(int error) { failure_ = error; }

    // The syncs of one file or folder so far, in order.
    std::vector<Sync> syncsOf(const std::string& path) const {
        const std::lock_guard lock(mutex_);
        std::vector<Sync> found;
        for (const Sync& sync : syncs_) {
            if (sync.path == path) found.push_back(sync);
        }
        return found;
    }

private:
    const std::chrono::milliseconds delay_;
    const DurableAppend::Sync disk_;
    std::atomic<int> failure_ = 0;
    mutable std::mutex mutex_;
    std::vector<Sync> syncs_;
};

}  // namespace kyrno
