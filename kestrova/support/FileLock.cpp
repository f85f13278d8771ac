#include "support/FileLock.h"

#include <cerrno>
#include <chrono>
#include <thread>

#include "support/Error.h"
#include "support/Files.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace kestrova {

FileLock::FileLock(const std::string& path, Opened) : path_(path) {
#ifdef _WIN32
    HANDLE h = ::CreateFileW(toPath(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                             // no delete sharing: the file cannot be deleted while it is held
                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        throw Error("'" + path + "' kilit dosyası açılamıyor: " + systemReason(EACCES));
    handle_ = h;
#else
    // A folder is locked itself: it cannot be deleted while it holds files, as a lock file can.
    fd_ = folderExists(path) ? ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                             : ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ < 0) throw Error("'" + path + "' kilit dosyası açılamıyor: " + systemReason(errno));
#endif
}

FileLock::FileLock(const std::string& path) : FileLock(path, Opened{}) {
    take(true);
}

std::optional<FileLock> FileLock::tryFor(const std::string& path, long long waitMs) {
    FileLock lock(path, Opened{});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        if (lock.take(false)) return std::optional<FileLock>(std::move(lock));
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

bool FileLock::take(bool wait) {
#ifdef _WIN32
    OVERLAPPED overlapped{};
    const DWORD flags = LOCKFILE_EXCLUSIVE_LOCK | (wait ? 0 : LOCKFILE_FAIL_IMMEDIATELY);
    if (::LockFileEx(static_cast<HANDLE>(handle_), flags, 0, 1, 0, &overlapped)) return true;
    if (!wait && ::GetLastError() == ERROR_LOCK_VIOLATION) return false;
    throw Error("'" + path_ + "' kilitlenemiyor: " + systemReason(EACCES));
#else
    for (;;) {
        if (::flock(fd_, LOCK_EX | (wait ? 0 : LOCK_NB)) == 0) return true;
        if (errno == EINTR) continue;
        if (!wait && errno == EWOULDBLOCK) return false;
        throw Error("'" + path_ + "' kilitlenemiyor: " + systemReason(errno));
    }
#endif
}

FileLock::FileLock(FileLock&& other) noexcept : path_(std::move(other.path_)) {
#ifdef _WIN32
    handle_ = other.handle_;
    other.handle_ = nullptr;
#else
    fd_ = other.fd_;
    other.fd_ = -1;
#endif
}

FileLock::~FileLock() {
#ifdef _WIN32
    if (handle_) ::CloseHandle(static_cast<HANDLE>(handle_));  // lets go of the lock
#else
    if (fd_ >= 0) ::close(fd_);  // lets go of the lock
#endif
}

}  // namespace kestrova
