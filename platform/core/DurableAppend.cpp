#include "DurableAppend.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

namespace kyrno {

namespace {

// 0 or the errno of the failure; a write cut short (a full disk) is carried on until it fails.
int writeAll(int descriptor, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
}

// Safe on either thread, unlike strerror.
std::string describe(int error) {
    return std::generic_category().message(error);
}

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

int DurableAppend::syncToDisk(int descriptor) {
    return ::fsync(descriptor) == 0 ? 0 : errno;
}

DurableAppend::DurableAppend(Sync sync, std::chrono::milliseconds interval)
    : sync_(std::move(sync)), interval_(interval) {}

DurableAppend::~DurableAppend() {
    if (!worker_.joinable()) return;
    {
        const std::lock_guard lock(mutex_);
        retireCurrent();
        stopping_ = true;
    }
    wake_.notify_one();
    worker_.join();
}

std::string DurableAppend::append(const std::string& path, std::string_view header,
                                  std::string_view bytes) {
    bool made = false;
    if (!isOpenAt(path)) {
        std::string problem = open(path, made);
        if (!problem.empty()) return problem;
    }
    // One write for the header and the first line, so a kill leaves both or neither.
    const int error = made ? writeAll(descriptor_, std::string(header) + std::string(bytes))
                           : writeAll(descriptor_, bytes);
    if (error != 0) return describe(error);
    // Appending moves the file's offset to the end of what was written.
    appendedEnd_ = ::lseek(descriptor_, 0, SEEK_CUR);
    std::string untold;
    bool wasIdle = false;
    {
        const std::lock_guard lock(mutex_);
        wasIdle = !appended_;
        appended_ = true;
        untold = std::exchange(untold_, {});
    }
    if (wasIdle) wake_.notify_one();
    return untold;
}

bool DurableAppend::isOpenAt(const std::string& path) const {
    struct stat status {};
    return descriptor_ >= 0 && path == path_ && ::stat(path.c_str(), &status) == 0 &&
           status.st_dev == device_ && status.st_ino == inode_;
}

// Opens the file for appending, in place of the one open, which the worker syncs and closes.
std::string DurableAppend::open(const std::string& path, bool& made) {
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (descriptor < 0) return describe(errno);
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) {
        const int error = errno;
        ::close(descriptor);
        return describe(error);
    }
    made = status.st_size == 0;
    // A new file's name is durable once its folder is synced.
    const int folder = made ? ::open(folderOf(path).c_str(), O_RDONLY | O_CLOEXEC) : -1;
    {
        const std::lock_guard lock(mutex_);
        retireCurrent();
        if (folder >= 0) retired_.push_back(folder);
        descriptor_ = descriptor;
    }
    path_ = path;
    device_ = status.st_dev;
    inode_ = status.st_ino;
    if (!worker_.joinable()) worker_ = std::thread(&DurableAppend::work, this);
    wake_.notify_one();
    return {};
}

// Under mutex_.
void DurableAppend::retireCurrent() {
    if (descriptor_ >= 0) retired_.push_back(descriptor_);
    descriptor_ = -1;
    appended_ = false;
}

void DurableAppend::work() {
    auto lastSync = std::chrono::steady_clock::now() - interval_;
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stopping_ || appended_ || !retired_.empty(); });
        // The open file at most once an interval; files left behind at once.
        wake_.wait_until(lock, lastSync + interval_,
                         [&] { return stopping_ || !retired_.empty(); });
        if (!appended_ && retired_.empty()) {
            if (stopping_) return;
            continue;
        }
        const std::vector<int> leaving = std::exchange(retired_, {});
        const int current = appended_ ? descriptor_ : -1;
        appended_ = false;
        lastSync = std::chrono::steady_clock::now();
        lock.unlock();
        int error = 0;
        for (const int descriptor : leaving) {
            const int failure = sync_(descriptor);
            if (error == 0) error = failure;
            ::close(descriptor);
        }
        if (current >= 0) {
            const int failure = sync_(current);
            if (error == 0) error = failure;
        }
        lock.lock();
        if (error == 0) {
            failing_ = false;
        } else if (!failing_) {
            failing_ = true;
            untold_ =
                std::string("the disk did not keep what was written (") + describe(error) + ")";
        }
    }
}

}  // namespace kyrno
