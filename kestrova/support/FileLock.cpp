/*
 * Holds a file system lock for as long as a FileLock lives. Both ways in open the lock file first
 * through the private constructor and then call take, which either waits or reports that the lock
 * is held.
 */
#include "support/FileLock.h"

#include <cerrno>
#include <chrono>
#include <thread>

#include "support/Error.h"
#include "support/Files.h"

namespace kestrova {

FileLock::FileLock(const std::string& path, Opened) : path_(path) {
    if (const int err = fileSystem().openLock(path, lock_))
        throw Error("'" + path + "' kilit dosyası açılamıyor: " + systemReason(err));
}

FileLock::FileLock(const std::string& path) : FileLock(path, Opened{}) {
    take(true);
}

std::optional<FileLock> FileLock::tryFor(const std::string& path, long long waitMs) {
    FileLock lock(path, Opened{});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        if (lock.take(false)) return std::optional<FileLock>(std::move(lock));
        // Checked after the attempt, so a waitMs of 0 still tries once.
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

bool FileLock::take(bool wait) {
    const int err = lock_->take(wait);
    if (err == 0) return true;
    // Only a lock held by another is an ordinary answer; other errors throw.
    if (!wait && err == EWOULDBLOCK) return false;
    throw Error("'" + path_ + "' kilitlenemiyor: " + systemReason(err));
}

FileLock::FileLock(FileLock&& other) noexcept = default;
FileLock::~FileLock() = default;  // the lock goes with lock_

}  // namespace kestrova
