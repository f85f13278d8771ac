#pragma once
// An exclusive lock on a lock file, held until the object ends. The system lets go of it when
// the process ends however it ends, so a lock left by a process that died is no lock. Two locks
// on one file conflict also inside one process. On Windows the lock file cannot be deleted while
// it is held; elsewhere a folder can be locked itself (give its path), which no deletion defeats.
// The lock is the file system's (FileSystem::openLock), so that a test's wrapper sees it.

#include <memory>
#include <optional>
#include <string>

#include "support/FileSystem.h"

namespace kestrova {

class FileLock {
  public:
    // Waits as long as it takes. Throws Error when the lock file cannot be opened or created.
    explicit FileLock(const std::string& path);
    // The lock when it is free now or becomes free within `waitMs` milliseconds; none
    // otherwise. Throws Error when the lock file cannot be opened or created.
    static std::optional<FileLock> tryFor(const std::string& path, long long waitMs);

    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&&) = delete;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock();

  private:
    struct Opened {};
    FileLock(const std::string& path, Opened);
    bool take(bool wait);

    std::string path_;
    std::unique_ptr<FileSystem::Lock> lock_;
};

}  // namespace kestrova
