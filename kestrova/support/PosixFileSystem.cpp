// The file system on Linux (and other POSIX systems). What it guarantees, and how:
// - `File::sync` is fsync of the file: its bytes and size are on the disk when it returns 0.
// - `replace` is rename(2) and `remove` unlink(2): atomic for every reader, but on the disk only
//   after `syncFolder`, an fsync of the folder. A file system that cannot flush a folder
//   (EINVAL, ENOTSUP) keeps its names in its own log; that is no error.
// - A batch is flushed by one syncfs(2) on a descriptor of each file system, opened before the
//   first file of the batch is written: since Linux 5.8, syncfs reports a write-back error that
//   happened after that descriptor was opened. Before 5.8 it reports none, so there every file of
//   the batch is fsynced by itself instead.
// - The writer's lock is flock(2) on the open file: the lock lies on the file itself, so
//   deleting or renaming its name does not let a second writer in, and the system lets go of it
//   when the process ends however it ends.
// - The other locks (`openLock`) are flock(2) too, on the lock file or on a folder itself,
//   opened for the lock alone: a folder cannot be deleted while it holds files, as a lock file
//   can, so a run's lock on the program folder is defeated by no deletion. Two opens of one
//   path in one process conflict (flock locks belong to the open file, not the process).
// - `createFolder` is mkdir(2): its name is on the disk after `syncFolder` of the folder above.
// - `kindOf` and `sizeOf` are stat(2), `list` is readdir(3): what the path holds at that moment.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "support/FileSystem.h"
#include "support/Files.h"

namespace kestrova {
namespace {

int retryingOpen(const char* path, int flags, int mode = 0) {
    int fd;
    do fd = ::open(path, flags | O_CLOEXEC, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

class PosixFile : public FileSystem::File {
  public:
    explicit PosixFile(int fd) : fd_(fd) {}
    ~PosixFile() override {
        if (fd_ >= 0) ::close(fd_);
    }

    int descriptor() const { return fd_; }

    int size(std::int64_t& bytes) override {
        struct stat info {};
        if (::fstat(fd_, &info) != 0) return errno;
        bytes = info.st_size;
        return 0;
    }

    int write(std::string_view bytes, std::size_t& written) override {
        return writeEvery(bytes, written, [this](const char* data, std::size_t size) {
            return static_cast<long long>(::write(fd_, data, size));
        });
    }

    int readAt(std::int64_t offset, std::size_t count, std::string& out) override {
        out.assign(count, '\0');
        std::size_t got = 0;
        while (got < count) {
            const ssize_t n = ::pread(fd_, out.data() + got, count - got,
                                      static_cast<off_t>(offset + static_cast<std::int64_t>(got)));
            if (n < 0) {
                if (errno == EINTR) continue;
                return errno;
            }
            if (n == 0) break;
            got += static_cast<std::size_t>(n);
        }
        out.resize(got);
        return 0;
    }

    int sync() override { return ::fsync(fd_) == 0 ? 0 : errno; }

    void startWriteback() override {
#ifdef __linux__
        // Whole pages only: a page under writeback holds up a later write into it, and the last
        // page of a piece is the first of the next.
        constexpr off_t kPage = 4096, kAtLeast = 256 * 1024;  // each start costs a system call
        const off_t end = ::lseek(fd_, 0, SEEK_CUR) / kPage * kPage;
        if (end - startedTo_ < kAtLeast) return;
        ::sync_file_range(fd_, startedTo_, end - startedTo_, SYNC_FILE_RANGE_WRITE);  // a hint
        startedTo_ = end;
#endif
    }

    int truncate(std::int64_t size) override {
        return ::ftruncate(fd_, static_cast<off_t>(size)) == 0 ? 0 : errno;
    }

    int tryLockForWriting() override {
        for (;;) {
            if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return 0;
            if (errno == EINTR) continue;
            return errno == EWOULDBLOCK ? EWOULDBLOCK : errno;
        }
    }

    int identity(FileIdentity& id) override {
        struct stat info {};
        if (::fstat(fd_, &info) != 0) return errno;
        id = {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
        return 0;
    }

    int close() override {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0 ? 0 : errno;
    }

  private:
    int fd_;
    off_t startedTo_ = 0;  // the bytes whose writeback was started
};

// syncfs reports write-back errors since Linux 5.8.
bool syncfsReportsErrors() {
    static const bool reports = [] {
        utsname name{};
        int major = 0, minor = 0;
        if (::uname(&name) != 0 || std::sscanf(name.release, "%d.%d", &major, &minor) != 2)
            return false;
        return major > 5 || (major == 5 && minor >= 8);
    }();
    return reports;
}

class SyncfsBatch : public FileSystem::BatchFlush {
  public:
    ~SyncfsBatch() override {
        for (int fd : descriptors_) ::close(fd);
    }

    // One descriptor per file system of `folders`.
    int open(const std::vector<std::string>& folders) {
        std::vector<dev_t> devices;
        for (const std::string& folder : folders) {
            const int fd = retryingOpen(folder.empty() ? "." : folder.c_str(), O_RDONLY);
            if (fd < 0) return errno;
            struct stat info {};
            if (::fstat(fd, &info) != 0) {
                const int err = errno;
                ::close(fd);
                return err;
            }
            bool known = false;
            for (dev_t device : devices) known = known || device == info.st_dev;
            if (known) {
                ::close(fd);
                continue;
            }
            devices.push_back(info.st_dev);
            descriptors_.push_back(fd);
        }
        return 0;
    }

    int fileWritten(FileSystem::File& file) override {
        return syncfsReportsErrors() ? 0 : file.sync();
    }

    int flushAll() override {
        for (int fd : descriptors_)
            if (::syncfs(fd) != 0) return errno;
        return 0;
    }

  private:
    std::vector<int> descriptors_;
};

class PosixLock : public FileSystem::Lock {
  public:
    explicit PosixLock(int fd) : fd_(fd) {}
    ~PosixLock() override { ::close(fd_); }  // lets go of the lock

    int take(bool wait) override {
        for (;;) {
            if (::flock(fd_, LOCK_EX | (wait ? 0 : LOCK_NB)) == 0) return 0;
            if (errno == EINTR) continue;
            return errno == EWOULDBLOCK ? EWOULDBLOCK : errno;
        }
    }

  private:
    int fd_;
};

class PosixFileSystem : public FileSystem {
  public:
    int open(const std::string& path, Open mode, std::unique_ptr<File>& file) override {
        const int flags = mode == Open::Read     ? O_RDONLY
                          : mode == Open::Append ? O_RDWR | O_CREAT | O_APPEND
                                                 : O_WRONLY | O_CREAT | O_EXCL;
        const int fd = retryingOpen(path.c_str(), flags, 0666);
        if (fd < 0) return errno;
        struct stat info {};
        if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
            const int err = S_ISDIR(info.st_mode) ? EISDIR : errno;
            ::close(fd);
            return err;
        }
        file = std::make_unique<PosixFile>(fd);
        return 0;
    }

    int replace(const std::string& from, const std::string& to) override {
        return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
    }

    int remove(const std::string& path) override { return ::unlink(path.c_str()) == 0 ? 0 : errno; }

    int identityOf(const std::string& path, FileIdentity& id) override {
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0) return errno;
        id = {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
        return 0;
    }

    int syncFolder(const std::string& folder) override {
        const int fd = retryingOpen(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY);
        if (fd < 0) return errno;
        int err = ::fsync(fd) == 0 ? 0 : errno;
        ::close(fd);
        if (err == EINVAL || err == ENOTSUP) err = 0;  // no folder flush on this file system
        return err;
    }

    int startBatchFlush(const std::vector<std::string>& folders,
                        std::unique_ptr<BatchFlush>& flush) override {
        auto batch = std::make_unique<SyncfsBatch>();
        if (const int err = batch->open(folders)) return err;
        flush = std::move(batch);
        return 0;
    }

    int kindOf(const std::string& path, PathKind& kind) override {
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0) {
            if (errno != ENOENT && errno != ENOTDIR) return errno;
            kind = PathKind::None;
            return 0;
        }
        kind = S_ISREG(info.st_mode)   ? PathKind::File
               : S_ISDIR(info.st_mode) ? PathKind::Folder
                                       : PathKind::Other;
        return 0;
    }

    int sizeOf(const std::string& path, std::int64_t& bytes) override {
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0) return errno;
        if (S_ISDIR(info.st_mode)) return EISDIR;
        bytes = info.st_size;
        return 0;
    }

    int list(const std::string& folder, std::vector<std::string>& names) override {
        DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
        if (dir == nullptr) return errno;
        names.clear();
        int err = 0;
        for (;;) {
            errno = 0;
            const dirent* entry = ::readdir(dir);
            if (entry == nullptr) {
                err = errno;
                break;
            }
            const std::string_view name = entry->d_name;
            if (name != "." && name != "..") names.emplace_back(name);
        }
        ::closedir(dir);
        return err;
    }

    int createFolder(const std::string& path) override {
        return ::mkdir(path.c_str(), 0777) == 0 ? 0 : errno;
    }

    int openLock(const std::string& path, std::unique_ptr<Lock>& lock) override {
        PathKind kind = PathKind::None;
        if (const int err = kindOf(path, kind)) return err;
        const int fd = kind == PathKind::Folder
                           ? retryingOpen(path.c_str(), O_RDONLY | O_DIRECTORY)
                           : retryingOpen(path.c_str(), O_RDWR | O_CREAT, 0666);
        if (fd < 0) return errno;
        lock = std::make_unique<PosixLock>(fd);
        return 0;
    }
};

}  // namespace

FileSystem& platformFileSystem() {
    static PosixFileSystem posix;
    return posix;
}

bool processAlive(int pid) {
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

int currentProcessId() {
    return static_cast<int>(::getpid());
}

std::string executableFolder() {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return withTrailingSeparator(fromPath(std::filesystem::current_path()));
    return withTrailingSeparator(fromPath(exe.parent_path()));
}

}  // namespace kestrova
