// The file system on Windows. What it guarantees, and how:
// - `File::sync` is FlushFileBuffers of the file (through _commit): its bytes and size are on
//   the disk when it returns 0. Windows flushes a file only through a handle of its own, so a
//   batch flushes every file by itself before it is closed (`fileWritten`); `flushAll` has
//   nothing left to do.
// - `replace` is MoveFileEx with MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH: it returns
//   once the rename is on the disk. The file layer flushes the file before it is renamed.
// - `remove` first renames the file aside with MOVEFILE_WRITE_THROUGH, so that its name is gone
//   from the disk when it returns, then deletes it under the other name ("<name>.siliniyor-<pid>";
//   after a power cut such a file can come back, and nothing reads it). A file that cannot be
//   deleted (read-only) gets its name back and the error is returned.
// - A file that another program holds without sharing it (a sharing or lock violation) is tried
//   again for up to two seconds before the call gives up with EBUSY ("başka bir program
//   tarafından kullanılıyor"); such holds are mostly short.
// - Windows has no folder flush (FlushFileBuffers of a folder needs rights an operator does not
//   have): `syncFolder` does nothing. The two operations above need none, and a new file's name
//   goes to the disk with the file's own flush (NTFS commits its log, which holds the name).
// - The writer's lock is LockFileEx of one byte far past the end of the file: the file itself is
//   locked (no deletion of another file defeats it) and the system lets go of it when the process
//   ends however it ends; readers are not hindered.
// - The other locks (`openLock`) are LockFileEx of the first byte of a lock file opened without
//   delete sharing: the lock file cannot be deleted while it is held, and the system lets go of
//   the lock when the process ends however it ends. A folder cannot be locked (EISDIR): the
//   program's locks on Windows are lock files. Two opens of one lock file in one process
//   conflict (the lock belongs to the handle).
// - `createFolder` is CreateDirectoryW; its name goes to the disk with NTFS's log, as a new
//   file's does.
// - `kindOf` and `sizeOf` read the attributes of the path (of the target of a link), `list` is
//   FindFirstFileExW / FindNextFileW: what the path holds at that moment.
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#include <windows.h>

#include <atomic>
#include <cerrno>
#include <filesystem>

#include "support/FileSystem.h"
#include "support/Files.h"

namespace kestrova {
namespace {

int errnoOf(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return ENOENT;
        case ERROR_ACCESS_DENIED:
            return EACCES;
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return EBUSY;  // another program has the file open without sharing it
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        case ERROR_ALREADY_EXISTS:
        case ERROR_FILE_EXISTS:
            return EEXIST;
        case ERROR_DIRECTORY:
            return ENOTDIR;
        default:
            return EIO;
    }
}

// Another program that holds a file (an antivirus scan, a backup tool, a spreadsheet saving) often
// lets go of it within moments: a call refused for that is tried again for up to two seconds.
template <typename Call>
DWORD withBriefRetry(Call&& call) {
    DWORD error = ERROR_SUCCESS;
    for (int attempt = 0; attempt < 20; ++attempt) {
        error = call();
        if (error != ERROR_SHARING_VIOLATION && error != ERROR_LOCK_VIOLATION) return error;
        ::Sleep(100);
    }
    return error;
}

// A rename over a file that another program holds is refused as "access denied": whether it is
// held (and not, say, protected) shows when the file is opened for deletion.
DWORD whyRenameRefused(const std::wstring& target, DWORD error) {
    if (error != ERROR_ACCESS_DENIED) return error;
    const HANDLE probe = ::CreateFileW(target.c_str(), DELETE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe != INVALID_HANDLE_VALUE) {
        ::CloseHandle(probe);
        return error;
    }
    return ::GetLastError() == ERROR_SHARING_VIOLATION ? ERROR_SHARING_VIOLATION : error;
}

// The volume's serial number and the file's index on it.
int identityOfHandle(HANDLE handle, FileIdentity& id) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(handle, &info)) return errnoOf(::GetLastError());
    id = {info.dwVolumeSerialNumber,
          (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
    return 0;
}

class WindowsFile : public FileSystem::File {
  public:
    explicit WindowsFile(int fd) : fd_(fd) {}
    ~WindowsFile() override {
        if (fd_ >= 0) ::_close(fd_);
    }

    // 64-bit sizes: an output file passes 2 GiB in a few years, and the plain stat of Windows
    // counts in 32 bits.
    int size(std::int64_t& bytes) override {
        struct _stat64 info {};
        if (::_fstat64(fd_, &info) != 0) return errno;
        bytes = info.st_size;
        return 0;
    }

    int write(std::string_view bytes, std::size_t& written) override {
        return writeEvery(bytes, written, [this](const char* data, std::size_t size) {
            return static_cast<long long>(
                ::_write(fd_, data, static_cast<unsigned>(size > 1u << 30 ? 1u << 30 : size)));
        });
    }

    int readAt(std::int64_t offset, std::size_t count, std::string& out) override {
        out.assign(count, '\0');
        std::size_t got = 0;
        while (got < count) {
            if (::_lseeki64(fd_, offset + static_cast<std::int64_t>(got), SEEK_SET) < 0)
                return errno;
            const unsigned piece =
                static_cast<unsigned>(count - got > (1u << 30) ? (1u << 30) : count - got);
            const int n = ::_read(fd_, out.data() + got, piece);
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

    int sync() override { return ::_commit(fd_) == 0 ? 0 : errno; }

    int truncate(std::int64_t size) override { return ::_chsize_s(fd_, size); }

    int tryLockForWriting() override {
        OVERLAPPED range{};
        range.Offset = 0;
        range.OffsetHigh = 0x40000000;  // 2^62: far past any attendance file's end
        HANDLE handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd_));
        if (::LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                         &range))
            return 0;
        const DWORD error = ::GetLastError();
        return error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING ? EWOULDBLOCK
                                                                          : errnoOf(error);
    }

    int identity(FileIdentity& id) override {
        return identityOfHandle(reinterpret_cast<HANDLE>(::_get_osfhandle(fd_)), id);
    }

    int close() override {
        const int fd = fd_;
        fd_ = -1;
        return ::_close(fd) == 0 ? 0 : errno;
    }

  private:
    int fd_;
};

// Each file was flushed through its own handle.
class PerFileBatch : public FileSystem::BatchFlush {
  public:
    int fileWritten(FileSystem::File& file) override { return file.sync(); }
    int flushAll() override { return 0; }
};

class WindowsLock : public FileSystem::Lock {
  public:
    explicit WindowsLock(HANDLE handle) : handle_(handle) {}
    ~WindowsLock() override { ::CloseHandle(handle_); }  // lets go of the lock

    int take(bool wait) override {
        OVERLAPPED first{};
        const DWORD flags = LOCKFILE_EXCLUSIVE_LOCK | (wait ? 0 : LOCKFILE_FAIL_IMMEDIATELY);
        if (::LockFileEx(handle_, flags, 0, 1, 0, &first)) return 0;
        const DWORD error = ::GetLastError();
        return !wait && (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING)
                   ? EWOULDBLOCK
                   : errnoOf(error);
    }

  private:
    HANDLE handle_;
};

// The attributes of what `path` names, a link followed; INVALID_FILE_ATTRIBUTES with the error.
DWORD attributesOf(const std::wstring& path, std::int64_t* size, DWORD& error) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) {
        error = ::GetLastError();
        return INVALID_FILE_ATTRIBUTES;
    }
    if (size)
        *size = static_cast<std::int64_t>((static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) |
                                          data.nFileSizeLow);
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return data.dwFileAttributes;
    // A link: what it leads to. No access asked and every sharing allowed.
    const HANDLE handle =
        ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        error = ::GetLastError();
        return INVALID_FILE_ATTRIBUTES;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const BOOL read = ::GetFileInformationByHandle(handle, &info);
    error = read ? ERROR_SUCCESS : ::GetLastError();
    ::CloseHandle(handle);
    if (!read) return INVALID_FILE_ATTRIBUTES;
    if (size)
        *size = static_cast<std::int64_t>((static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) |
                                          info.nFileSizeLow);
    return info.dwFileAttributes;
}

bool isMissing(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
           error == ERROR_INVALID_NAME || error == ERROR_BAD_NETPATH || error == ERROR_BAD_NET_NAME;
}

class WindowsFileSystem : public FileSystem {
  public:
    int open(const std::string& path, Open mode, std::unique_ptr<File>& file) override {
        const int flags = mode == Open::Read     ? _O_RDONLY
                          : mode == Open::Append ? _O_RDWR | _O_CREAT | _O_APPEND
                                                 : _O_WRONLY | _O_CREAT | _O_EXCL;
        int fd = -1, err = 0;
        const DWORD error = withBriefRetry([&]() -> DWORD {
            fd = ::_wopen(toPath(path).c_str(), flags | _O_BINARY, _S_IREAD | _S_IWRITE);
            err = errno;
            return fd >= 0 ? ERROR_SUCCESS : static_cast<DWORD>(_doserrno);
        });
        if (fd < 0) {
            PathKind kind = PathKind::None;
            if (kindOf(path, kind) == 0 && kind == PathKind::Folder) return EISDIR;
            return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ? EBUSY : err;
        }
        struct _stat64 info {};
        if (::_fstat64(fd, &info) != 0 || (info.st_mode & _S_IFMT) == _S_IFDIR) {
            const int err = (info.st_mode & _S_IFMT) == _S_IFDIR ? EISDIR : errno;
            ::_close(fd);
            return err;
        }
        file = std::make_unique<WindowsFile>(fd);
        return 0;
    }

    int replace(const std::string& from, const std::string& to) override {
        const DWORD error = withBriefRetry([&]() -> DWORD {
            return ::MoveFileExW(toPath(from).c_str(), toPath(to).c_str(),
                                 MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
                       ? ERROR_SUCCESS
                       : whyRenameRefused(toPath(to).wstring(), ::GetLastError());
        });
        return error == ERROR_SUCCESS ? 0 : errnoOf(error);
    }

    int remove(const std::string& path) override {
        static std::atomic<unsigned> counter{0};
        const std::wstring aside = toPath(path + ".siliniyor-" + std::to_string(::_getpid()) + "-" +
                                          std::to_string(counter++))
                                       .wstring();
        const DWORD moved = withBriefRetry([&]() -> DWORD {
            return ::MoveFileExW(toPath(path).c_str(), aside.c_str(), MOVEFILE_WRITE_THROUGH)
                       ? ERROR_SUCCESS
                       : whyRenameRefused(toPath(path).wstring(), ::GetLastError());
        });
        if (moved != ERROR_SUCCESS) return errnoOf(moved);
        if (::DeleteFileW(aside.c_str())) return 0;
        const DWORD error = ::GetLastError();
        ::MoveFileExW(aside.c_str(), toPath(path).c_str(), MOVEFILE_WRITE_THROUGH);
        return errnoOf(error);
    }

    int identityOf(const std::string& path, FileIdentity& id) override {
        // No access asked and every sharing allowed: no other program's hold refuses this.
        const HANDLE handle = ::CreateFileW(
            toPath(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (handle == INVALID_HANDLE_VALUE) return errnoOf(::GetLastError());
        const int err = identityOfHandle(handle, id);
        ::CloseHandle(handle);
        return err;
    }

    int syncFolder(const std::string&) override { return 0; }

    int startBatchFlush(const std::vector<std::string>&,
                        std::unique_ptr<BatchFlush>& flush) override {
        flush = std::make_unique<PerFileBatch>();
        return 0;
    }

    int kindOf(const std::string& path, PathKind& kind) override {
        DWORD error = ERROR_SUCCESS;
        const DWORD attributes = attributesOf(toPath(path).wstring(), nullptr, error);
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            if (!isMissing(error)) return errnoOf(error);
            kind = PathKind::None;
            return 0;
        }
        kind = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? PathKind::Folder
               : (attributes & FILE_ATTRIBUTE_DEVICE) != 0  ? PathKind::Other
                                                            : PathKind::File;
        return 0;
    }

    int sizeOf(const std::string& path, std::int64_t& bytes) override {
        DWORD error = ERROR_SUCCESS;
        std::int64_t size = 0;
        const DWORD attributes = attributesOf(toPath(path).wstring(), &size, error);
        if (attributes == INVALID_FILE_ATTRIBUTES) return errnoOf(error);
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return EISDIR;
        bytes = size;
        return 0;
    }

    int list(const std::string& folder, std::vector<std::string>& names) override {
        const std::wstring pattern =
            (toPath(folder.empty() ? std::string(".") : folder) / L"*").wstring();
        WIN32_FIND_DATAW found{};
        const HANDLE search = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found,
                                                 FindExSearchNameMatch, nullptr, 0);
        names.clear();
        if (search == INVALID_HANDLE_VALUE) {
            const DWORD error = ::GetLastError();
            return error == ERROR_FILE_NOT_FOUND ? 0 : errnoOf(error);  // an empty drive root
        }
        DWORD error = ERROR_SUCCESS;
        do {
            const std::wstring name = found.cFileName;
            if (name != L"." && name != L"..")
                names.push_back(fromPath(std::filesystem::path(name)));
        } while (::FindNextFileW(search, &found));
        error = ::GetLastError();
        ::FindClose(search);
        return error == ERROR_NO_MORE_FILES ? 0 : errnoOf(error);
    }

    int createFolder(const std::string& path) override {
        return ::CreateDirectoryW(toPath(path).c_str(), nullptr) ? 0 : errnoOf(::GetLastError());
    }

    int openLock(const std::string& path, std::unique_ptr<Lock>& lock) override {
        PathKind kind = PathKind::None;
        if (kindOf(path, kind) == 0 && kind == PathKind::Folder) return EISDIR;
        HANDLE handle = INVALID_HANDLE_VALUE;
        const DWORD error = withBriefRetry([&]() -> DWORD {
            // No delete sharing: the lock file cannot be deleted while it is held.
            handle = ::CreateFileW(toPath(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
            return handle != INVALID_HANDLE_VALUE ? ERROR_SUCCESS : ::GetLastError();
        });
        if (handle == INVALID_HANDLE_VALUE) return errnoOf(error);
        lock = std::make_unique<WindowsLock>(handle);
        return 0;
    }
};

}  // namespace

FileSystem& platformFileSystem() {
    static WindowsFileSystem windows;
    return windows;
}

bool processAlive(int pid) {
    HANDLE process =
        ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    if (process == nullptr) return false;
    DWORD code = 0;
    const bool alive = ::GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
    ::CloseHandle(process);
    return alive;
}

int currentProcessId() {
    return ::_getpid();
}

std::string executableFolder() {
    std::wstring buffer(32768, L'\0');
    const DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    buffer.resize(n);
    return withTrailingSeparator(fromPath(std::filesystem::path(buffer).parent_path()));
}

}  // namespace kestrova
