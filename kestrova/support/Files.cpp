#include "support/Files.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <system_error>
#include <thread>

#include "support/Error.h"

#ifdef _WIN32
#include <io.h>
#include <process.h>
#include <windows.h>
#else
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace kestrova {
namespace {

#ifdef _WIN32
// 64-bit sizes: an output file passes 2 GiB in a few years, and the plain stat of Windows
// counts in 32 bits.
using FileStatus = struct _stat64;
int statusOf(int fd, FileStatus& info) {
    return ::_fstat64(fd, &info);
}
bool isFolderMode(unsigned mode) {
    return (mode & _S_IFMT) == _S_IFDIR;
}
int openFile(const std::string& path, int flags, int mode) {
    return ::_wopen(toPath(path).c_str(), flags | _O_BINARY, mode);
}
long long writeSome(int fd, const char* data, std::size_t size) {
    return ::_write(fd, data, static_cast<unsigned>(size > 1u << 30 ? 1u << 30 : size));
}
int syncFile(int fd) {
    return ::_commit(fd);
}
int closeFile(int fd) {
    return ::_close(fd);
}
int processId() {
    return ::_getpid();
}
constexpr int kCreateMode = _S_IREAD | _S_IWRITE;
#else
using FileStatus = struct stat;
int statusOf(int fd, FileStatus& info) {
    return ::fstat(fd, &info);
}
bool isFolderMode(unsigned mode) {
    return S_ISDIR(mode);
}
int openFile(const std::string& path, int flags, int mode) {
    return ::open(path.c_str(), flags | O_CLOEXEC, mode);
}
long long writeSome(int fd, const char* data, std::size_t size) {
    return ::write(fd, data, size);
}
int syncFile(int fd) {
    return ::fsync(fd);
}
int closeFile(int fd) {
    return ::close(fd);
}
int processId() {
    return static_cast<int>(::getpid());
}
constexpr int kCreateMode = 0666;
#endif

std::string quoted(const std::string& path) {
    return "'" + path + "'";
}

[[noreturn]] void throwCreate(const std::string& path, int err) {
    throw Error(quoted(path) + " dosyası oluşturulamıyor: " + systemReason(err));
}

[[noreturn]] void throwWrite(const std::string& path, int err) {
    throw Error(quoted(path) + " dosyasına yazılamıyor: " + systemReason(err));
}

// Writes every byte; returns 0 or the errno of the failure. `written` counts the bytes that
// reached the file, also when it fails.
int writeAll(int fd, std::string_view bytes, std::size_t& written) {
    written = 0;
    while (!bytes.empty()) {
        const long long n = writeSome(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return EIO;
        bytes.remove_prefix(static_cast<std::size_t>(n));
        written += static_cast<std::size_t>(n);
    }
    return 0;
}

int writeAll(int fd, std::string_view bytes) {
    std::size_t written = 0;
    return writeAll(fd, bytes, written);
}

FileFaultPlan faultPlan;
FileCallCounts callCounts;

bool isReadOnly(const std::string& path) {
    std::error_code ec;
    const auto status = std::filesystem::status(toPath(path), ec);
    if (ec || !std::filesystem::is_regular_file(status)) return false;
    using std::filesystem::perms;
    return (status.permissions() &
            (perms::owner_write | perms::group_write | perms::others_write)) == perms::none;
}

bool processAlive(int pid) {
#ifdef _WIN32
    HANDLE process =
        ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    if (process == nullptr) return false;
    DWORD code = 0;
    const bool alive = ::GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
    ::CloseHandle(process);
    return alive;
#else
    return ::kill(pid, 0) == 0 || errno == EPERM;
#endif
}

constexpr std::string_view kTemporaryMark = ".yaziliyor-";

// Removes the temporary files of saves of `path` whose process is gone (killed mid-save).
void removeStaleTemporaries(const std::string& path) {
    const std::filesystem::path target = toPath(path);
    const std::string prefix = fromPath(target.filename()) + std::string(kTemporaryMark);
    std::error_code ec;
    std::filesystem::directory_iterator it(
        target.has_parent_path() ? target.parent_path() : std::filesystem::path("."), ec);
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        const std::string name = fromPath(it->path().filename());
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        const int pid = std::atoi(name.c_str() + prefix.size());
        if (pid > 0 && pid != processId() && processAlive(pid)) continue;
        if (pid == processId()) continue;  // a save of this process in hand
        std::error_code ignored;
        std::filesystem::remove(it->path(), ignored);
    }
}

#ifndef _WIN32
// Makes a rename inside `folder` durable.
void syncFolder(const std::string& folder) {
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);  // best effort: some file systems refuse fsync on a folder
    ::close(fd);
}
#endif

int renameOver(const std::string& from, const std::string& to) {
#ifdef _WIN32
    if (::MoveFileExW(toPath(from).c_str(), toPath(to).c_str(),
                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return 0;
    return ::GetLastError() == ERROR_ACCESS_DENIED ? EACCES : EIO;
#else
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
#endif
}

}  // namespace

int currentProcessId() {
    return processId();
}

std::filesystem::path toPath(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string fromPath(const std::filesystem::path& path) {
    const auto u8 = path.u8string();
    return std::string(u8.begin(), u8.end());
}

std::string withTrailingSeparator(std::string folder) {
    while (folder.size() > 1 && (folder.back() == '/' || folder.back() == kPathSeparator))
        folder.pop_back();
    if (folder.empty() || (folder.back() != '/' && folder.back() != kPathSeparator))
        folder += kPathSeparator;
    return folder;
}

std::string executableFolder() {
#ifdef _WIN32
    std::wstring buffer(32768, L'\0');
    const DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    buffer.resize(n);
    return withTrailingSeparator(fromPath(std::filesystem::path(buffer).parent_path()));
#else
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return withTrailingSeparator(fromPath(std::filesystem::current_path()));
    return withTrailingSeparator(fromPath(exe.parent_path()));
#endif
}

bool fileExists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(toPath(path), ec);
}

bool folderExists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_directory(toPath(path), ec);
}

std::string readWholeFile(const std::string& path) {
    if (!faultPlan.failReadOf.empty() && faultPlan.failReadOf == path)
        throw Error(quoted(path) + " dosyası okunamıyor: " + systemReason(EIO));
    const int fd = openFile(path, O_RDONLY, 0);
    if (fd < 0) throw Error(quoted(path) + " dosyası açılamıyor: " + systemReason(errno));
    std::string content;
    FileStatus info{};
    if (statusOf(fd, info) == 0 && isFolderMode(info.st_mode)) {
        closeFile(fd);
        throw Error(quoted(path) + " dosyası açılamıyor: " + systemReason(EISDIR));
    }
    if (info.st_size > 0) content.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[1 << 16];
    for (;;) {
#ifdef _WIN32
        const int n = ::_read(fd, buffer, sizeof buffer);
#else
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
#endif
        if (n < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            closeFile(fd);
            throw Error(quoted(path) + " dosyası okunamıyor: " + systemReason(err));
        }
        if (n == 0) break;
        content.append(buffer, static_cast<std::size_t>(n));
    }
    closeFile(fd);
    return content;
}

std::string absolutePath(const std::string& path, const std::string& folder) {
    std::error_code ec;
    std::filesystem::path p = toPath(path);
    if (!p.is_absolute()) p = std::filesystem::absolute(toPath(folder), ec) / p;
    return fromPath(p.lexically_normal());
}

bool samePath(const std::string& a, const std::string& b) {
    std::error_code ec;
    const std::filesystem::path pa = std::filesystem::absolute(toPath(a), ec).lexically_normal();
    const std::filesystem::path pb = std::filesystem::absolute(toPath(b), ec).lexically_normal();
#ifdef _WIN32
    return ::_wcsicmp(pa.c_str(), pb.c_str()) == 0;
#else
    return pa == pb;
#endif
}

std::size_t writeFilesAtomically(const std::vector<FileContent>& files,
                                 const std::function<void(std::size_t)>& onStep) {
    constexpr std::size_t kStep = 32;
    std::size_t steps = 0;
    const auto step = [&] {
        if (onStep && ++steps % kStep == 0) onStep(steps);
    };
    static std::atomic<unsigned> counter{0};
    std::vector<std::string> temps;
    const auto removeTemps = [&](std::size_t from) {
        for (std::size_t i = from; i < temps.size(); ++i) {
            std::error_code ignored;
            std::filesystem::remove(toPath(temps[i]), ignored);
        }
    };
    int syncFd = -1;
    for (const FileContent& file : files) {
        if (isReadOnly(file.path)) {
            removeTemps(0);
            throwCreate(file.path, EACCES);
        }
        const std::string temp = file.path + std::string(kTemporaryMark) +
                                 std::to_string(processId()) + "-" + std::to_string(counter++);
        const int fd = openFile(temp, O_WRONLY | O_CREAT | O_EXCL | O_TRUNC, kCreateMode);
        if (fd < 0) {
            const int err = errno;
            removeTemps(0);
            throwCreate(file.path, err);
        }
        temps.push_back(temp);
        ++callCounts.writes;
        int err = faultPlan.failWriteAt == callCounts.writes ? faultPlan.error : 0;
        if (err == 0) err = writeAll(fd, file.bytes);
#ifdef _WIN32
        // Windows flushes a file's data only through its own handle.
        if (err == 0) {
            ++callCounts.syncs;
            if (faultPlan.failSyncAt == callCounts.syncs)
                err = faultPlan.error;
            else if (syncFile(fd) != 0)
                err = errno;
        }
#endif
        if (closeFile(fd) != 0 && err == 0) err = errno;
        if (err != 0) {
            removeTemps(0);
            throwCreate(file.path, err);
        }
        step();
    }
#ifndef _WIN32
    // One flush of the file system for every file written above. It may take a while on a
    // slow disk: with a step callback, the flush runs beside and the caller keeps answering.
    if (!temps.empty()) {
        syncFd = ::open(temps.front().c_str(), O_RDONLY | O_CLOEXEC);
        ++callCounts.syncs;
        int err = faultPlan.failSyncAt == callCounts.syncs ? faultPlan.error
                  : syncFd < 0                             ? errno
                                                           : 0;
        if (err == 0) {
            std::atomic<bool> flushed{false};
            std::thread flusher([&] {
                if (::syncfs(syncFd) != 0) err = errno;
                flushed = true;
            });
            std::exception_ptr stepFailure;
            while (onStep && !flushed && !stepFailure) {
                try {
                    onStep(steps);
                } catch (...) {
                    stepFailure = std::current_exception();
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            flusher.join();  // never left running, whatever the callback did
            if (stepFailure) {
                if (syncFd >= 0) ::close(syncFd);
                removeTemps(0);
                std::rethrow_exception(stepFailure);
            }
        }
        if (syncFd >= 0) ::close(syncFd);
        if (err != 0) {
            removeTemps(0);
            throwCreate(files.front().path, err);
        }
    }
#endif
    (void)syncFd;
    std::vector<std::string> folders;
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (const int err = renameOver(temps[i], files[i].path)) {
            removeTemps(i);
            throwCreate(files[i].path, err);
        }
        const std::string folder = fromPath(toPath(files[i].path).parent_path());
        if (folders.empty() || folders.back() != folder) folders.push_back(folder);
        step();
    }
#ifndef _WIN32
    for (const std::string& folder : folders) syncFolder(folder);
#endif
    return files.size();
}

void removeFileDurably(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::remove(toPath(path), ec)) {
        if (ec) throw Error(quoted(path) + " dosyası silinemiyor: " + systemReason(ec.value()));
        return;
    }
#ifndef _WIN32
    syncFolder(fromPath(toPath(path).parent_path()));
#endif
}

void writeFileAtomically(const std::string& path, std::string_view bytes) {
    static std::atomic<unsigned> counter{0};
    if (isReadOnly(path)) throwCreate(path, EACCES);
    removeStaleTemporaries(path);
    const std::string temp = path + std::string(kTemporaryMark) + std::to_string(processId()) +
                             "-" + std::to_string(counter++);
    const int fd = openFile(temp, O_WRONLY | O_CREAT | O_EXCL | O_TRUNC, kCreateMode);
    if (fd < 0) throwCreate(path, errno);
    int err = writeAll(fd, bytes);
    if (err == 0 && syncFile(fd) != 0) err = errno;
    if (closeFile(fd) != 0 && err == 0) err = errno;
    if (err == 0) err = renameOver(temp, path);
    if (err != 0) {
        std::error_code ignored;
        std::filesystem::remove(toPath(temp), ignored);
        throwCreate(path, err);
    }
#ifndef _WIN32
    syncFolder(fromPath(toPath(path).parent_path()));
#endif
}

AppendFile::AppendFile(const std::string& path) : path_(path) {
    fd_ = openFile(path, O_RDWR | O_CREAT | O_APPEND, kCreateMode);
    if (fd_ < 0) throwCreate(path, errno);
    FileStatus info{};
    if (statusOf(fd_, info) != 0 || isFolderMode(info.st_mode)) {
        const int err = isFolderMode(info.st_mode) ? EISDIR : errno;
        closeFile(fd_);
        fd_ = -1;
        throwCreate(path, err);
    }
    initialSize_ = info.st_size;
    size_ = initialSize_;
    if (initialSize_ > 0) {
        unsigned char last = 0;
#ifdef _WIN32
        if (::_lseeki64(fd_, initialSize_ - 1, SEEK_SET) >= 0 && ::_read(fd_, &last, 1) == 1)
            initialLastByte_ = last;
#else
        if (::pread(fd_, &last, 1, initialSize_ - 1) == 1) initialLastByte_ = last;
#endif
    }
}

AppendFile::AppendFile(AppendFile&& other) noexcept
    : path_(std::move(other.path_)),
      fd_(other.fd_),
      initialSize_(other.initialSize_),
      size_(other.size_),
      initialLastByte_(other.initialLastByte_) {
    other.fd_ = -1;
}

AppendFile& AppendFile::operator=(AppendFile&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) closeFile(fd_);
        path_ = std::move(other.path_);
        fd_ = other.fd_;
        initialSize_ = other.initialSize_;
        size_ = other.size_;
        initialLastByte_ = other.initialLastByte_;
        other.fd_ = -1;
    }
    return *this;
}

AppendFile::~AppendFile() {
    if (fd_ >= 0) closeFile(fd_);
}

void AppendFile::write(std::string_view bytes) {
    ++callCounts.writes;
    if (faultPlan.failWriteAt == callCounts.writes) {
        if (faultPlan.shortWrite) {
            std::size_t written = 0;
            writeAll(fd_, bytes.substr(0, bytes.size() / 2), written);
            size_ += static_cast<std::int64_t>(written);
        }
        throwWrite(path_, faultPlan.error);
    }
    std::size_t written = 0;
    const int err = writeAll(fd_, bytes, written);
    size_ += static_cast<std::int64_t>(written);
    if (err != 0) throwWrite(path_, err);
}

void AppendFile::sync() {
    ++callCounts.syncs;
    if (faultPlan.failSyncAt == callCounts.syncs) throwWrite(path_, faultPlan.error);
    if (syncFile(fd_) != 0) throwWrite(path_, errno);
}

void AppendFile::lockForWriting(long long waitMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
#ifdef _WIN32
        OVERLAPPED range{};
        range.Offset = 0;
        range.OffsetHigh = 0x40000000;  // 2^62: far past any attendance file's end
        HANDLE handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd_));
        if (::LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                         &range))
            return;
        if (::GetLastError() != ERROR_LOCK_VIOLATION) throwWrite(path_, EACCES);
#else
        if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return;
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) throwWrite(path_, errno);
#endif
        if (std::chrono::steady_clock::now() >= deadline)
            throw Error("'" + path_ + "'" +
                        " dosyası başka bir aktarım tarafından kullanılıyor (aynı dosyaya yazan "
                        "başka bir program klasörü). Bitmesini bekleyip yeniden deneyin");
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

void AppendFile::truncate(std::int64_t size) {
#ifdef _WIN32
    const int failed = ::_chsize_s(fd_, size);
    if (failed != 0) throwWrite(path_, failed);
#else
    if (::ftruncate(fd_, size) != 0) throwWrite(path_, errno);
#endif
    size_ = size;
}

std::string AppendFile::readAt(std::int64_t offset, std::size_t count) const {
    std::string out(count, '\0');
    std::size_t got = 0;
    while (got < count) {
#ifdef _WIN32
        if (::_lseeki64(fd_, offset + static_cast<std::int64_t>(got), SEEK_SET) < 0) break;
        const int n = ::_read(fd_, out.data() + got,
                              static_cast<unsigned>(std::min<std::size_t>(count - got, 1u << 30)));
#else
        const ssize_t n = ::pread(fd_, out.data() + got, count - got,
                                  static_cast<off_t>(offset + static_cast<std::int64_t>(got)));
#endif
        if (n < 0) {
            if (errno == EINTR) continue;
            throw Error(quoted(path_) + " dosyası okunamıyor: " + systemReason(errno));
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    out.resize(got);
    return out;
}

void setFileFaultPlan(const FileFaultPlan& plan) {
    faultPlan = plan;
    callCounts = {};
}

FileCallCounts fileCallCounts() {
    return callCounts;
}

}  // namespace kestrova
