#pragma once
// A file system for tests, put in front of the platform's while it lives (as leveldb's
// fault-injection environment): it fails the nth operation of a kind, or a read of a named file,
// it lets a second writer append to a file while a run waits for its lock, and it simulates a
// power cut. For the power cut it remembers, per file, what was flushed and which names changed
// since their folder was flushed; `powerCut` then drops the rest: files go back to their last
// flushed bytes, renames and removals whose folder was not flushed since are undone, and files
// whose name never reached the disk are gone. (A folder made stays: folders' names are not
// modelled.) Asking what a path is or how large it is goes through uncounted.

#include <cerrno>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/FileSystem.h"

namespace kestrova::test {

class FaultyFileSystem : public FileSystem {
  public:
    // Flush: File::sync and a batch's flush. List: reading a folder's names. Lock: taking a
    // lock, a file writer's (File::tryLockForWriting) or a lock file's (Lock::take).
    enum class Kind { Write, Flush, Rename, Remove, FolderFlush, CreateFolder, List, Lock, Count };

    struct Counts {
        std::int64_t of[static_cast<int>(Kind::Count)] = {};
        std::int64_t steps = 0;  // operations of every kind
        std::int64_t operator[](Kind kind) const { return of[static_cast<int>(kind)]; }
    };

    FaultyFileSystem();            // installs itself
    ~FaultyFileSystem() override;  // puts the platform's file system back

    // The nth operation of `kind` from now on fails with `error`; a short write first writes
    // half its bytes. With `onlyOn`, the nth of that file's (the order of two files written side
    // by side is not fixed). Resets the counts.
    void failAt(Kind kind, std::int64_t n, bool shortWrite = false, int error = ENOSPC,
                const std::string& onlyOn = {});
    // Reading the file `path` fails (EIO); opening it still works.
    void failReadOf(const std::string& path);
    // The power goes at the nth operation of any kind from now on: it and everything after it
    // fail (EIO) and change nothing, until powerCut(); files left alone too, since a PC without
    // power reaches no terminal (threads of a run go on after the cut here). Resets the counts.
    void cutPowerAtStep(std::int64_t n);
    // What a power cut leaves of bytes appended to a file after its last flush: nothing (the
    // default), as many NUL bytes (the file's size reached the disk, its data did not: what NTFS
    // commonly leaves), or the first half of them.
    enum class Tail { Dropped, ZeroFilled, PartlyKept };
    void setTailAtPowerCut(Tail tail);
    // Names as Windows keeps them: a rename or removal is on the disk when it returns (it is
    // written through), a new file's name reaches the disk with the file's first flush, and a
    // folder flush does nothing.
    void setWindowsNames(bool on);
    // Drops what was not flushed (see above) and lets operations through again, without faults.
    void powerCut();
    // Operations on files whose path starts with `prefix` go straight through, uncounted and
    // never failed (a terminal's own memory, simulated in a file, has no power cut).
    void leaveAlone(const std::string& prefix);
    // Another writer of the file `path` (another program folder's run): the next time a writer
    // here asks for the file's writer's lock, the other one holds it, appends `lines` (whole
    // lines, each ending in CR LF; after a CR LF instead when the file ends without one, as the
    // program's writers do) and flushes them; the lock is said to be busy that once, and free
    // at the next try. One such writer per file.
    void secondWriterBeforeLock(const std::string& path, std::string lines);

    // No faults from now on (the counts go on).
    void noFaults();
    // Counts and operations from now on.
    void resetCounts();
    Counts counts() const;
    // Every counted operation since the faults were last set: its kind and file (or folder).
    std::vector<std::pair<Kind, std::string>> operations() const;

    int open(const std::string& path, Open mode, std::unique_ptr<File>& file) override;
    int replace(const std::string& from, const std::string& to) override;
    int remove(const std::string& path) override;
    int identityOf(const std::string& path, FileIdentity& id) override;
    int syncFolder(const std::string& folder) override;
    int startBatchFlush(const std::vector<std::string>& folders,
                        std::unique_ptr<BatchFlush>& flush) override;
    int kindOf(const std::string& path, FileSystem::PathKind& kind) override;
    int sizeOf(const std::string& path, std::int64_t& bytes) override;
    int list(const std::string& folder, std::vector<std::string>& names) override;
    int createFolder(const std::string& path) override;
    int openLock(const std::string& path, std::unique_ptr<Lock>& lock) override;

  private:
    class FaultyFile;
    class FaultyBatch;
    class FaultyLock;

    // The second writer's turn, when one waits for `path`'s lock: appends its lines. None when
    // no writer waits for it; else 0 or the error that kept it from writing.
    std::optional<int> secondWriterAppends(const std::string& path);

    // A name change not yet flushed by its folder.
    struct NameChange {
        enum { Created, Renamed, Removed } what;
        std::string folder, from, to;
        std::optional<std::string> bytesBefore;  // at `to` (renamed) or `from` (removed)
    };

    bool leftAlone(const std::string& path) const;
    bool powerIsOff() const;
    // Counts an operation; the error it must fail with, or 0. Under the lock.
    int fault(Kind kind, const std::string& path);
    // Starts remembering the file's flushed bytes (the bytes it has now when it is new to us).
    void track(const std::string& path);
    void flushed(const std::string& path);

    FileSystem& base_;
    mutable std::mutex mutex_;
    Counts counts_;
    Kind failKind_ = Kind::Count;
    std::int64_t failAt_ = 0, cutAt_ = 0;
    std::string failOnlyOn_;
    std::int64_t failOnlyOnCount_ = 0;
    bool shortWrite_ = false, powerOff_ = false;
    Tail tail_ = Tail::Dropped;
    bool windowsNames_ = false;
    int error_ = ENOSPC;
    std::string unreadable_;
    std::vector<std::string> leftAlone_;
    std::map<std::string, std::string> secondWriters_;  // file, the lines it appends
    std::vector<std::pair<Kind, std::string>> operations_;
    std::map<std::string, std::optional<std::string>> flushedBytes_;  // nullopt: no such file
    std::vector<NameChange> unflushedNames_;
};

}  // namespace kestrova::test
