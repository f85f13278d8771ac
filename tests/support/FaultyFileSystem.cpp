/*
 * Sits between the program and the platform's file system. A counted operation first asks fault()
 * whether it must fail and is then passed on to base_; successful flushes, renames and removals
 * update flushedBytes_ and unflushedNames_, from which powerCut() rewrites the real files. Wrapped
 * files, batches and locks share this state through owner_, so they can be used only while the
 * file system lives. mutex_ guards the state and is not recursive: fault() and track() expect it
 * held, while flushed(), leftAlone(), powerIsOff() and secondWriterAppends() take it themselves.
 */
#include "FaultyFileSystem.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "support/Files.h"

namespace kestrova::test {
namespace {

// Makes different spellings of a folder comparable, so that syncFolder() finds the changes filed
// by folderOf(). The parent of "x.txt" is empty and becomes ".", the same key as for
// syncFolder(".").
std::string folderKey(const std::string& path) {
    const std::string folder = fromPath(toPath(path).lexically_normal());
    return folder.empty() ? "." : folder;
}

std::string folderOf(const std::string& path) {
    return folderKey(fromPath(toPath(path).parent_path()));
}

// No value means that there is no such regular file; an empty file gives an empty string. open()
// and powerCut() depend on that difference.
std::optional<std::string> bytesOnDisk(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(toPath(path), ec)) return std::nullopt;
    std::ifstream in(toPath(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// No bytes means that the file must not exist. It writes directly and not through the wrapper, so
// restoring is neither counted nor stopped by the power being off.
void putOnDisk(const std::string& path, const std::optional<std::string>& bytes) {
    std::error_code ec;
    if (!bytes) {
        std::filesystem::remove(toPath(path), ec);
        return;
    }
    std::ofstream out(toPath(path), std::ios::binary | std::ios::trunc);
    out << *bytes;
}

}  // namespace

// Keeps the path as the caller gave it, since that string is the key in flushedBytes_ and is what
// failAt() and failReadOf() compare with.
class FaultyFileSystem::FaultyFile : public FileSystem::File {
  public:
    FaultyFile(FaultyFileSystem& owner, std::string path, std::unique_ptr<File> base)
        : owner_(owner), path_(std::move(path)), base_(std::move(base)) {}

    int size(std::int64_t& bytes) override {
        if (off()) return EIO;
        return base_->size(bytes);
    }

    int write(std::string_view bytes, std::size_t& written) override {
        written = 0;
        bool shortWrite = false;
        {
            std::lock_guard lock(owner_.mutex_);
            if (const int err = owner_.fault(Kind::Write, path_)) {
                // A short write is for a planned fault only. Once the power is off nothing may
                // change on the disk, not even half of the bytes.
                shortWrite = owner_.shortWrite_ && !owner_.powerOff_;
                if (!shortWrite) return err;
            }
        }
        if (shortWrite) {
            // Of 7 bytes 3 are written, and `written` says so although the call returns an error.
            base_->write(bytes.substr(0, bytes.size() / 2), written);
            return owner_.error_;
        }
        return base_->write(bytes, written);
    }

    void startWriteback() override {
        if (!off()) base_->startWriteback();
    }

    int readAt(std::int64_t offset, std::size_t count, std::string& out) override {
        if (off()) return EIO;
        {
            std::lock_guard lock(owner_.mutex_);
            // An empty unreadable_ means that no file was named, so it must not be compared with
            // the path.
            if (!owner_.unreadable_.empty() && owner_.unreadable_ == path_) return EIO;
        }
        return base_->readAt(offset, count, out);
    }

    // The lock's scope ends before the real flush because flushed() takes the same mutex. The
    // bytes count as flushed only when the platform's flush succeeded.
    int sync() override {
        {
            std::lock_guard lock(owner_.mutex_);
            if (const int err = owner_.fault(Kind::Flush, path_)) return err;
        }
        const int err = base_->sync();
        if (err == 0) owner_.flushed(path_);
        return err;
    }

    // flushedBytes_ is left as it was: until the next successful sync, a power cut brings the
    // cut-off bytes back.
    int truncate(std::int64_t size) override {
        if (off()) return EIO;
        return base_->truncate(size);
    }

    // A planned fault comes first, then the waiting second writer, then the real lock. The second
    // writer's entry is gone after its turn, so the next try reaches the platform.
    int tryLockForWriting() override {
        {
            std::lock_guard lock(owner_.mutex_);
            if (const int err = owner_.fault(Kind::Lock, path_)) return err;
        }
        // Another writer held the lock meanwhile and wrote: busy this once.
        if (const std::optional<int> other = owner_.secondWriterAppends(path_))
            return *other == 0 ? EWOULDBLOCK : *other;
        return base_->tryLockForWriting();
    }

    int identity(FileIdentity& id) override {
        if (off()) return EIO;
        return base_->identity(id);
    }

    int close() override {
        // The platform's file is closed even with the power off, so that its handle is freed
        // before powerCut() rewrites or removes the file.
        const int err = base_->close();
        return off() ? EIO : err;
    }

    const std::string& path() const { return path_; }
    File& base() { return *base_; }

  private:
    // Takes the mutex itself, so it must not be called where owner_.mutex_ is already held.
    bool off() const {
        std::lock_guard lock(owner_.mutex_);
        return owner_.powerOff_;
    }

    FaultyFileSystem& owner_;
    std::string path_;
    std::unique_ptr<File> base_;
};

class FaultyFileSystem::FaultyBatch : public FileSystem::BatchFlush {
  public:
    FaultyBatch(FaultyFileSystem& owner, std::unique_ptr<BatchFlush> base)
        : owner_(owner), base_(std::move(base)) {}

    int fileWritten(File& file) override {
        // open() hands out the platform's own file for a path left alone, so the cast gives null
        // for it. For a wrapped file the platform's batch gets the file inside, not the wrapper.
        auto* faulty = dynamic_cast<FaultyFile*>(&file);
        if (faulty == nullptr) return base_->fileWritten(file);  // a file left alone
        paths_.push_back(faulty->path());
        {
            std::lock_guard lock(owner_.mutex_);
            if (owner_.powerOff_) return EIO;
        }
        return base_->fileWritten(faulty->base());
    }

    int flushAll() override {
        {
            std::lock_guard lock(owner_.mutex_);
            // The whole batch counts as one Flush, however many files it has. Its path is empty,
            // so a fault set with `onlyOn` does not hit it.
            if (const int err = owner_.fault(Kind::Flush, "")) return err;
        }
        const int err = base_->flushAll();
        // After a failed batch none of its files counts as flushed, and a power cut takes them
        // back to their earlier bytes.
        if (err == 0)
            for (const std::string& path : paths_) owner_.flushed(path);
        return err;
    }

  private:
    FaultyFileSystem& owner_;
    std::unique_ptr<BatchFlush> base_;
    std::vector<std::string> paths_;
};

class FaultyFileSystem::FaultyLock : public FileSystem::Lock {
  public:
    FaultyLock(FaultyFileSystem& owner, std::string path, std::unique_ptr<Lock> base)
        : owner_(owner), path_(std::move(path)), base_(std::move(base)) {}
    // Only the platform's lock goes here: it may outlive the wrapper.
    ~FaultyLock() override = default;

    // The mutex is released before the real take: a thread waiting here with it held would block
    // the other threads' operations, including those of the lock's holder.
    int take(bool wait) override {
        {
            std::lock_guard lock(owner_.mutex_);
            if (const int err = owner_.fault(Kind::Lock, path_)) return err;
        }
        return base_->take(wait);
    }

  private:
    FaultyFileSystem& owner_;
    std::string path_;
    std::unique_ptr<Lock> base_;
};

// base_ is fetched before this object installs itself, so calls are passed on to the platform and
// not back to the wrapper.
FaultyFileSystem::FaultyFileSystem() : base_(platformFileSystem()) {
    setFileSystemForTests(this);
}

FaultyFileSystem::~FaultyFileSystem() {
    setFileSystemForTests(nullptr);
}

// A cut planned with cutPowerAtStep() stays in force, but as the counts restart here, its nth step
// is counted from this call too.
void FaultyFileSystem::failAt(Kind kind, std::int64_t n, bool shortWrite, int error,
                              const std::string& onlyOn) {
    std::lock_guard lock(mutex_);
    failKind_ = kind;
    failAt_ = n;
    failOnlyOn_ = onlyOn;
    failOnlyOnCount_ = 0;
    shortWrite_ = shortWrite;
    error_ = error;
    counts_ = {};
    operations_.clear();
}

void FaultyFileSystem::resetCounts() {
    std::lock_guard lock(mutex_);
    counts_ = {};
    operations_.clear();
}

void FaultyFileSystem::noFaults() {
    std::lock_guard lock(mutex_);
    // Kind::Count is the kind of no operation, so fault() finds no match. Power that is already
    // off stays off until powerCut().
    failKind_ = Kind::Count;
    failAt_ = cutAt_ = 0;
}

// The name holds until the next call; an empty path makes the file readable again.
void FaultyFileSystem::failReadOf(const std::string& path) {
    std::lock_guard lock(mutex_);
    unreadable_ = path;
}

void FaultyFileSystem::cutPowerAtStep(std::int64_t n) {
    std::lock_guard lock(mutex_);
    cutAt_ = n;
    counts_ = {};
    operations_.clear();
}

void FaultyFileSystem::secondWriterBeforeLock(const std::string& path, std::string lines) {
    std::lock_guard lock(mutex_);
    secondWriters_[path] = std::move(lines);
}

std::optional<int> FaultyFileSystem::secondWriterAppends(const std::string& path) {
    std::string lines;
    {
        std::lock_guard lock(mutex_);
        const auto waiting = secondWriters_.find(path);
        if (powerOff_ || waiting == secondWriters_.end()) return std::nullopt;
        lines = std::move(waiting->second);
        // Taken out before anything is written, so this writer gets one turn even if its append
        // fails. The mutex is released here because flushed() needs it below.
        secondWriters_.erase(waiting);
    }
    // As that writer does it: its own handle, the lock taken, the end measured under it.
    std::unique_ptr<File> file;
    std::int64_t size = 0;
    std::string last;
    // Goes through base_, so the other writer's operations are not counted and meet no planned
    // faults.
    if (const int err = base_.open(path, Open::Append, file)) return err;
    if (const int err = file->tryLockForWriting()) return err;
    if (const int err = file->size(size)) return err;
    if (size > 0)
        if (const int err = file->readAt(size - 1, 1, last)) return err;
    if (!last.empty() && last[0] != '\r' && last[0] != '\n') {
        // "L1\r\nL2\r\n" becomes "\r\nL1\r\nL2": the file goes on ending without a break.
        lines.erase(lines.size() - 2);
        lines.insert(0, "\r\n");
    }
    std::size_t written = 0;
    if (const int err = file->write(lines, written)) return err;
    if (const int err = file->sync()) return err;
    if (const int err = file->close()) return err;
    // The flush covers the whole file, so bytes this program had appended without flushing now
    // survive a power cut as well.
    flushed(path);
    return 0;
}

void FaultyFileSystem::leaveAlone(const std::string& prefix) {
    std::lock_guard lock(mutex_);
    leftAlone_.push_back(prefix);
}

FaultyFileSystem::Counts FaultyFileSystem::counts() const {
    std::lock_guard lock(mutex_);
    return counts_;
}

std::vector<std::pair<FaultyFileSystem::Kind, std::string>> FaultyFileSystem::operations() const {
    std::lock_guard lock(mutex_);
    return operations_;
}

void FaultyFileSystem::setTailAtPowerCut(Tail tail) {
    std::lock_guard lock(mutex_);
    tail_ = tail;
}

void FaultyFileSystem::setWindowsNames(bool on) {
    std::lock_guard lock(mutex_);
    windowsNames_ = on;
}

// First puts flushedBytes_ back to the names the disk had, then makes the files match it. Say
// a.tmp is created, flushed as "new" and renamed over a.txt, which held "old", with no folder
// flush. Undoing the rename gives a.tmp "new" and a.txt "old"; undoing the creation then removes
// a.tmp. In the opposite order a.tmp would survive.
void FaultyFileSystem::powerCut() {
    std::lock_guard lock(mutex_);
    // The names as the disk last had them, newest change undone first.
    for (auto change = unflushedNames_.rbegin(); change != unflushedNames_.rend(); ++change) {
        switch (change->what) {
            case NameChange::Created:
                flushedBytes_[change->from] = std::nullopt;
                break;
            case NameChange::Renamed:
                // The old name must take the bytes back before the next line overwrites them at
                // the new name.
                flushedBytes_[change->from] = flushedBytes_[change->to];
                flushedBytes_[change->to] = change->bytesBefore;
                break;
            case NameChange::Removed:
                flushedBytes_[change->from] = change->bytesBefore;
                break;
        }
    }
    unflushedNames_.clear();
    for (const auto& [path, bytes] : flushedBytes_) {
        const std::optional<std::string> now = bytesOnDisk(path);
        // A tail can remain only where the file still begins with its flushed bytes and has grown.
        // A file that was rewritten, shortened or is missing goes back to exactly what was
        // flushed.
        if (tail_ == Tail::Dropped || !bytes || !now || now->size() <= bytes->size() ||
            now->compare(0, bytes->size(), *bytes) != 0) {
            putOnDisk(path, bytes);
            continue;
        }
        // With "AB" flushed and "ABCDEF" in the file, lost is 4: ZeroFilled leaves "AB" and four
        // NUL bytes, PartlyKept leaves "ABCD".
        const std::size_t lost = now->size() - bytes->size();
        putOnDisk(path, tail_ == Tail::ZeroFilled ? *bytes + std::string(lost, '\0')
                                                  : now->substr(0, bytes->size() + lost / 2));
    }
    powerOff_ = false;
    cutAt_ = failAt_ = 0;
    failKind_ = Kind::Count;
}

bool FaultyFileSystem::leftAlone(const std::string& path) const {
    std::lock_guard lock(mutex_);
    // Compares characters, not path parts: the prefix "out/Sim" also covers "out/Sim2.json".
    return std::any_of(leftAlone_.begin(), leftAlone_.end(), [&](const std::string& prefix) {
        return path.compare(0, prefix.size(), prefix) == 0;
    });
}

bool FaultyFileSystem::powerIsOff() const {
    std::lock_guard lock(mutex_);
    return powerOff_;
}

// An operation is recorded before its result is decided, so a failed one is in the counts too, but
// those after the cut are not. The cut is checked before the planned fault and wins when both fall
// on one step.
int FaultyFileSystem::fault(Kind kind, const std::string& path) {
    if (powerOff_) return EIO;
    operations_.emplace_back(kind, path);
    ++counts_.steps;
    ++counts_.of[static_cast<int>(kind)];
    if (cutAt_ > 0 && counts_.steps == cutAt_) {
        powerOff_ = true;
        return EIO;
    }
    if (kind != failKind_) return 0;
    // Equality makes one operation fail: with failAt_ 3 the third fails and the fourth goes
    // through. A failAt_ of 0 matches nothing, as the count is at least 1 here.
    if (failOnlyOn_.empty()) return counts_[kind] == failAt_ ? error_ : 0;
    // The file's own count grows only when the path matches, so operations on other files don't
    // use up the n.
    return path == failOnlyOn_ && ++failOnlyOnCount_ == failAt_ ? error_ : 0;
}

// Bytes found at first sight are taken as flushed long ago. It has to run before the operation
// that changes the file, or the changed bytes would be remembered.
void FaultyFileSystem::track(const std::string& path) {
    if (flushedBytes_.count(path) == 0) flushedBytes_[path] = bytesOnDisk(path);
}

void FaultyFileSystem::flushed(const std::string& path) {
    std::optional<std::string> bytes = bytesOnDisk(path);
    std::lock_guard lock(mutex_);
    // A file whose name is not on the disk yet keeps its bytes for when it is.
    flushedBytes_[path] = std::move(bytes);
    // On Windows a new file's name goes to the disk with its first flush.
    if (windowsNames_)
        std::erase_if(unflushedNames_, [&](const NameChange& c) {
            return c.what == NameChange::Created && c.from == path;
        });
}

int FaultyFileSystem::open(const std::string& path, Open mode, std::unique_ptr<File>& file) {
    // A PC without power reaches no terminal either: a file left alone changes before the cut
    // only (a thread that goes on after it must not act on the terminal).
    if (leftAlone(path)) return powerIsOff() ? EIO : base_.open(path, mode, file);
    std::unique_ptr<File> opened;
    {
        std::lock_guard lock(mutex_);
        if (powerOff_) return EIO;
        if (mode != Open::Read) {
            // Must come before the real open, which may create the file; afterwards it could not
            // be told from one that was there before.
            track(path);
            // A file created but not yet flushed already has an empty entry, so opening it again
            // does not record its creation twice.
            const bool isNew = !flushedBytes_[path].has_value() && !bytesOnDisk(path);
            if (const int err = base_.open(path, mode, opened)) return err;
            if (isNew) {
                // An empty string, not nullopt: if the folder is flushed but the file is not, the
                // power cut leaves an empty file under the new name.
                flushedBytes_[path] = std::string();
                unflushedNames_.push_back({NameChange::Created, folderOf(path), path, "", {}});
            }
        } else if (const int err = base_.open(path, mode, opened)) {
            return err;
        }
    }
    file = std::make_unique<FaultyFile>(*this, path, std::move(opened));
    return 0;
}

int FaultyFileSystem::replace(const std::string& from, const std::string& to) {
    if (leftAlone(to)) return powerIsOff() ? EIO : base_.replace(from, to);
    std::lock_guard lock(mutex_);
    // Counted under the new name, so a fault with `onlyOn` has to name the target of the rename.
    if (const int err = fault(Kind::Rename, to)) return err;
    track(from);
    track(to);
    const std::optional<std::string> before = flushedBytes_[to];
    if (const int err = base_.replace(from, to)) return err;
    if (!windowsNames_)
        unflushedNames_.push_back({NameChange::Renamed, folderOf(to), from, to, before});
    // Takes the flushed bytes of the source, not those now in the file. A new file renamed without
    // a sync therefore leaves an empty target after a cut, even when the folder was flushed.
    flushedBytes_[to] = flushedBytes_[from];
    flushedBytes_[from] = std::nullopt;
    return 0;
}

int FaultyFileSystem::remove(const std::string& path) {
    if (leftAlone(path)) return powerIsOff() ? EIO : base_.remove(path);
    std::lock_guard lock(mutex_);
    if (const int err = fault(Kind::Remove, path)) return err;
    track(path);
    // Kept for powerCut(), which brings the file back with these bytes if the folder is not
    // flushed after the removal.
    const std::optional<std::string> before = flushedBytes_[path];
    if (const int err = base_.remove(path)) return err;
    if (!windowsNames_)
        unflushedNames_.push_back({NameChange::Removed, folderOf(path), path, "", before});
    flushedBytes_[path] = std::nullopt;
    return 0;
}

int FaultyFileSystem::identityOf(const std::string& path, FileIdentity& id) {
    {
        std::lock_guard lock(mutex_);
        if (powerOff_) return EIO;
    }
    return base_.identityOf(path, id);
}

int FaultyFileSystem::syncFolder(const std::string& folder) {
    std::lock_guard lock(mutex_);
    // After the cut nothing is flushed: a name changed before it is not made durable by a
    // thread that goes on (powerCut undoes it), and that thread is told so.
    if (powerOff_) return EIO;
    if (const int err = fault(Kind::FolderFlush, folder)) return err;
    if (const int err = base_.syncFolder(folder)) return err;
    // Returns before names are dropped from the list: in this mode a created file's name waits for
    // the file's own flush.
    if (windowsNames_) return 0;  // Windows has no folder flush
    const std::string key = folderKey(folder);
    // Only changes filed under this folder become durable. A rename between two folders is filed
    // under the target's folder.
    std::erase_if(unflushedNames_, [&](const NameChange& c) { return c.folder == key; });
    return 0;
}

int FaultyFileSystem::startBatchFlush(const std::vector<std::string>& folders,
                                      std::unique_ptr<BatchFlush>& flush) {
    {
        std::lock_guard lock(mutex_);
        if (powerOff_) return EIO;
    }
    std::unique_ptr<BatchFlush> base;
    // Starting a batch is not counted; its one counted step comes in flushAll().
    if (const int err = base_.startBatchFlush(folders, base)) return err;
    flush = std::make_unique<FaultyBatch>(*this, std::move(base));
    return 0;
}

int FaultyFileSystem::kindOf(const std::string& path, PathKind& kind) {
    if (powerIsOff() && !leftAlone(path)) return EIO;
    return base_.kindOf(path, kind);
}

int FaultyFileSystem::sizeOf(const std::string& path, std::int64_t& bytes) {
    if (powerIsOff() && !leftAlone(path)) return EIO;
    return base_.sizeOf(path, bytes);
}

int FaultyFileSystem::list(const std::string& folder, std::vector<std::string>& names) {
    {
        std::lock_guard lock(mutex_);
        if (const int err = fault(Kind::List, folder)) return err;
    }
    return base_.list(folder, names);
}

int FaultyFileSystem::createFolder(const std::string& path) {
    {
        std::lock_guard lock(mutex_);
        if (const int err = fault(Kind::CreateFolder, path)) return err;
    }
    return base_.createFolder(path);
}

int FaultyFileSystem::openLock(const std::string& path, std::unique_ptr<Lock>& lock) {
    // A terminal's own lock (the simulator's file) has no power cut either.
    if (leftAlone(path)) return powerIsOff() ? EIO : base_.openLock(path, lock);
    // Opening a lock file is not counted either; the Lock step is counted when the lock is taken.
    if (powerIsOff()) return EIO;
    std::unique_ptr<Lock> opened;
    if (const int err = base_.openLock(path, opened)) return err;
    lock = std::make_unique<FaultyLock>(*this, path, std::move(opened));
    return 0;
}

}  // namespace kestrova::test
