#pragma once
// The few file operations the core's file layer (support/Files.*) stands on, with one
// implementation per platform (PosixFileSystem.cpp, WindowsFileSystem.cpp; each says what it
// guarantees and how) and a seam through which tests put a wrapper in front of it.
//
// Every operation returns 0 or the system's error number (errno values; the Windows
// implementation maps its errors onto them), so that Files.cpp can say which file failed and why
// in its own words. Paths are UTF-8. Nothing here throws.
//
// Everything the core does to files and folders goes through here: reading, appending, atomic
// replacing, removing, flushing, asking what a path is and how large, listing and creating
// folders, and the locks (of a run, a window, a file's writer). A wrapper in front of it
// (tests/support/FaultyFileSystem) therefore sees every step.
//
// Durability, as Files.cpp relies on it:
// - bytes written to a file are on the disk once `File::sync` returned 0;
// - a `replace` or `remove` is on the disk once `syncFolder` of its folder returned 0;
// - a new file's or folder's name is on the disk once `syncFolder` of its folder returned 0;
// - the files of a batch are on the disk once `BatchFlush::flushAll` returned 0 (after
//   `fileWritten` for each of them).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova {

// What a file is, whatever its name: two handles with the same identity reach the same file.
struct FileIdentity {
    std::uint64_t volume = 0, index = 0;
    bool operator==(const FileIdentity&) const = default;
};

class FileSystem {
  public:
    // An open file. Closed on destruction (errors ignored there; call `close` to hear them).
    class File {
      public:
        virtual ~File() = default;
        // Size of the file now.
        virtual int size(std::int64_t& bytes) = 0;
        // Appends (or, for a new file, writes at the end) every byte; `written` counts the bytes
        // that reached the file, also when it fails.
        virtual int write(std::string_view bytes, std::size_t& written) = 0;
        // Reads up to `count` bytes from `offset` into `out`; fewer only at the end of the file.
        virtual int readAt(std::int64_t offset, std::size_t count, std::string& out) = 0;
        // Puts what was written to this file on the disk.
        virtual int sync() = 0;
        // Starts putting what was written so far on the disk without waiting for it, so that a
        // later sync has less to wait for. A hint: only sync says the bytes are there.
        virtual void startWriteback() {}
        virtual int truncate(std::int64_t size) = 0;
        // Takes the writer's lock on the file without waiting: 0 taken, EWOULDBLOCK held by
        // another open file (of this or another process), another number on failure.
        virtual int tryLockForWriting() = 0;
        // The file this handle reaches (its name may have changed or gone since it was opened).
        virtual int identity(FileIdentity& id) = 0;
        virtual int close() = 0;
    };

    // The one file-system flush of a batch of new files (see writeFilesAtomically). Made before
    // the first of them is written; told of each file once its bytes are written, before it
    // is closed.
    class BatchFlush {
      public:
        virtual ~BatchFlush() = default;
        virtual int fileWritten(File& file) = 0;
        virtual int flushAll() = 0;
    };

    // A lock held by this process on a lock file (or, where the platform can, on a folder
    // itself): exclusive, also against another lock on the same path inside this process. Let go
    // of when the object ends, and by the system when the process ends however it ends, so that
    // the lock of a process that died is no lock.
    class Lock {
      public:
        virtual ~Lock() = default;
        // Takes the lock: with `wait`, as long as it takes; without, at once or EWOULDBLOCK when
        // another holds it. Another number on failure.
        virtual int take(bool wait) = 0;
    };

    // What a path names.
    enum class PathKind { None, File, Folder, Other };

    enum class Open {
        Read,       // an existing file, for reading
        Append,     // read and append; created when missing
        CreateNew,  // a new file that must not exist yet, for writing
    };

    virtual ~FileSystem() = default;

    // A folder gives EISDIR.
    virtual int open(const std::string& path, Open mode, std::unique_ptr<File>& file) = 0;
    // Renames `from` over `to` (replacing it) in the same folder.
    virtual int replace(const std::string& from, const std::string& to) = 0;
    // Removes a file; a missing file gives ENOENT.
    virtual int remove(const std::string& path) = 0;
    // The file that `path` names now; ENOENT when none.
    virtual int identityOf(const std::string& path, FileIdentity& id) = 0;
    // Puts the names of the folder (new files, renames, removals) on the disk.
    virtual int syncFolder(const std::string& folder) = 0;
    // For the files of a batch that will be written into `folders`.
    virtual int startBatchFlush(const std::vector<std::string>& folders,
                                std::unique_ptr<BatchFlush>& flush) = 0;

    // What `path` names now (a link is followed): None, with 0, when nothing does.
    virtual int kindOf(const std::string& path, PathKind& kind) = 0;
    // The size of the file `path` names; ENOENT when none, EISDIR for a folder.
    virtual int sizeOf(const std::string& path, std::int64_t& bytes) = 0;
    // The names (not paths) in `folder`, without "." and "..", in no set order; ENOENT when the
    // folder is missing.
    virtual int list(const std::string& folder, std::vector<std::string>& names) = 0;
    // Creates the one folder `path`; EEXIST when the name is taken, ENOENT when the folder that
    // would hold it is missing. Its name is durable after `syncFolder` of that folder.
    virtual int createFolder(const std::string& path) = 0;
    // Opens the lock of `path` (see Lock), creating the lock file when missing, without taking
    // it. A folder is locked itself where the platform can (it says so); elsewhere EISDIR.
    virtual int openLock(const std::string& path, std::unique_ptr<Lock>& lock) = 0;
};

// The platform's file system (PosixFileSystem.cpp or WindowsFileSystem.cpp).
FileSystem& platformFileSystem();

// The file system the file layer uses: the platform's, or the one a test put in front of it.
FileSystem& fileSystem();

// Tests only: makes `wrapper` the file system of the file layer; nullptr restores the platform's.
void setFileSystemForTests(FileSystem* wrapper);

// Writes every byte of `bytes` by calls of `writeSome` (the platform's write: the bytes it took,
// or -1 with errno set), again after EINTR; `written` counts the bytes that reached the file.
// Returns 0 or the error.
int writeEvery(std::string_view bytes, std::size_t& written,
               const std::function<long long(const char*, std::size_t)>& writeSome);

// Facts of the platform that the file layer needs (defined beside platformFileSystem).
bool processAlive(int pid);
// `a` and `b` name the same file: samePath of support/Files.h (support/PathCompare.cpp).
bool sameNormalisedPath(const std::string& a, const std::string& b);

}  // namespace kestrova
