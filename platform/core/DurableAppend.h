#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace kyrno {

// Appends to one file at a time without making the caller wait on the disk. Each append is in
// the kernel's hands when it returns, so a killed process keeps it; a worker thread makes the
// file durable at most once an interval while something new comes, so a power cut loses at most
// what came during the last interval and the sync in progress.
//
// The worker is the only thread besides the caller's: started with the first file, joined by the
// destructor after a last sync. It shares only the descriptors it syncs and what came of it.
class DurableAppend {
public:
    // Makes what was written to a descriptor durable; 0 or the errno of the failure. Runs on the
    // worker, one call at a time.
    using Sync = std::function<int(int descriptor)>;
    static int syncToDisk(int descriptor);

    explicit DurableAppend(Sync sync = syncToDisk,
                           std::chrono::milliseconds interval = std::chrono::seconds(1));
    ~DurableAppend();
    DurableAppend(const DurableAppend&) = delete;
    DurableAppend& operator=(const DurableAppend&) = delete;

    // Appends bytes to the file at path, made with the header first when missing or empty; a
    // file removed or replaced since the last append is opened again. Returns an empty text, or
    // why it failed in words for the operator. A failed sync is told once by the next append
    // (the bytes of that append are written all the same), and again only after a sync succeeded.
    std::string append(const std::string& path, std::string_view header, std::string_view bytes);
    // Where the bytes of the last append that wrote them end in their file, from its start.
    std::int64_t appendedEnd() const { return appendedEnd_; }

private:
    bool isOpenAt(const std::string& path) const;
    std::string open(const std::string& path, bool& made);
    void retireCurrent();
    void work();

    const Sync sync_;
    const std::chrono::milliseconds interval_;

    // The caller's alone.
    std::string path_;
    dev_t device_ = 0;
    ino_t inode_ = 0;
    std::int64_t appendedEnd_ = 0;

    // Shared with the worker under mutex_. The caller alone changes descriptor_, so it reads it
    // without the lock.
    std::mutex mutex_;
    std::condition_variable wake_;
    int descriptor_ = -1;
    bool appended_ = false;     // something new in descriptor_ since its last sync
    std::vector<int> retired_;  // files and folders to sync once more and close
    bool failing_ = false;      // the last sync failed
    std::string untold_;        // a sync failure the next append tells
    bool stopping_ = false;

    std::thread worker_;
};

}  // namespace kyrno
