/*
 * Builds whole-file reads, atomic saves, durable removals and appending on the FileSystem
 * operations, and turns their error numbers into Turkish Error texts. A save writes a temporary
 * file beside its target, puts its bytes on the disk, renames it over the target and then syncs
 * the folder; that order keeps either the old or the new content under the name.
 * writeFilesAtomically shares one flush among many files, while writeFileAtomically syncs its
 * single file. Temporary names carry the writer's process id, by which later calls recognise and
 * remove what a dead process left behind. AppendFile instead keeps one file open and tracks its
 * size.
 */
#include "support/Files.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <utility>

#include "support/Error.h"

namespace kestrova {
namespace {

using File = FileSystem::File;

std::string quoted(const std::string& path) {
    return "'" + path + "'";
}

// Serves every step of a save, the rename and the folder's sync too. Callers pass the target's or
// the folder's path, so the operator does not see a temporary name.
[[noreturn]] void throwCreate(const std::string& path, int err) {
    throw Error(quoted(path) + " dosyası oluşturulamıyor: " + systemReason(err));
}

[[noreturn]] void throwWrite(const std::string& path, int err) {
    throw Error(quoted(path) + " dosyasına yazılamıyor: " + systemReason(err));
}

[[noreturn]] void throwRead(const std::string& path, int err) {
    throw Error(quoted(path) + " dosyası okunamıyor: " + systemReason(err));
}

int writeAll(File& file, std::string_view bytes) {
    std::size_t written = 0;
    return file.write(bytes, written);
}

bool isReadOnly(const std::string& path) {
    std::error_code ec;
    const auto status = std::filesystem::status(toPath(path), ec);
    // A missing file, or one whose status cannot be read, does not count as read-only: the save
    // goes on and its own steps report what fails.
    if (ec || !std::filesystem::is_regular_file(status)) return false;
    using std::filesystem::perms;
    // True only when nobody may write: mode 0444 is read-only, 0644 is not. Saves ask this first
    // because a POSIX rename needs rights on the folder only and would replace a read-only file.
    return (status.permissions() &
            (perms::owner_write | perms::group_write | perms::others_write)) == perms::none;
}

std::string folderOf(const std::string& path) {
    return fromPath(toPath(path).parent_path());
}

// Names that one process uses only while it works on a file: "<target>.yaziliyor-<pid>-<n>", a
// save's temporary file, and "<name>.siliniyor-<pid>-<n>", a file that the Windows removal renamed
// aside before deleting it (a power cut in between leaves it, holding nothing anyone reads).
constexpr std::string_view kTemporaryMark = ".yaziliyor-";
constexpr std::string_view kLeftoverMarks[] = {kTemporaryMark, ".siliniyor-"};

std::string temporaryFor(const std::string& path) {
    static std::atomic<unsigned> counter{0};
    // The counter tells apart the saves of one process, also in several threads, and the id those
    // of different processes: liste.txt may give liste.txt.yaziliyor-4711-0. The name stays in the
    // target's folder, as replace requires.
    return path + std::string(kTemporaryMark) + std::to_string(currentProcessId()) + "-" +
           std::to_string(counter++);
}

bool startsWithMark(const std::string& name, std::size_t at) {
    // The position must not lie past the end of the name, or compare throws; temporaryWriter first
    // checks that the name begins with the target.
    for (const std::string_view mark : kLeftoverMarks)
        if (name.compare(at, mark.size(), mark) == 0) return true;
    return false;
}

// The process id in the name of a temporary or removal leftover of `target` (of any file when
// empty); 0 when the name is neither.
int temporaryWriter(const std::string& name, const std::string& target) {
    // The mark must follow the target at once: a temporary of a.txt.bak is not one of a.txt.
    if (!target.empty() &&
        (name.compare(0, target.size(), target) != 0 || !startsWithMark(name, target.size())))
        return 0;
    std::size_t at = std::string::npos, markSize = 0;
    for (const std::string_view mark : kLeftoverMarks) {
        // The last mark counts, since a temporary can itself have been renamed aside:
        // a.yaziliyor-12-0.siliniyor-34-1 belongs to process 34.
        const std::size_t found = name.rfind(mark);
        if (found != std::string::npos && (at == std::string::npos || found > at)) {
            at = found;
            markSize = mark.size();
        }
    }
    if (at == std::string::npos || at == 0) return 0;
    const std::string rest = name.substr(at + markSize);
    const std::size_t dash = rest.find('-');
    // What follows the mark must be digits, one dash and digits. 4711-0 passes; -0, 4711-,
    // 4711-0-1 and 4711-0.txt do not, so a file that merely contains the mark is not deleted.
    if (dash == 0 || dash == std::string::npos || dash + 1 == rest.size() ||
        rest.find_first_not_of("0123456789-") != std::string::npos ||
        rest.find('-', dash + 1) != std::string::npos)
        return 0;
    // atoi stops at the dash: 4711-0 gives 4711.
    return std::atoi(rest.c_str());
}

// Removes the temporary files and removal leftovers in `folder` (of `target` only, when given)
// whose process is gone: a save, a batch or a removal that was killed or cut by a power cut.
// True when none is left.
bool removeStaleTemporaries(const std::string& folder, const std::string& target) {
    std::vector<std::string> names;
    if (fileSystem().list(folder.empty() ? "." : folder, names) != 0) return false;
    bool allGone = true;
    for (const std::string& name : names) {
        const int pid = temporaryWriter(name, target);
        // Files of this process are left alone, because another thread may be writing one now, and
        // so are those of a running process. Neither makes the result false.
        if (pid <= 0 || pid == currentProcessId() || processAlive(pid)) continue;
        if (fileSystem().remove(fromPath(toPath(folder) / toPath(name))) != 0)
            allGone = false;  // tried again
    }
    return allGone;
}

// The same for a file that this process saves again and again: its folder is read at its first
// save, and again only while a temporary could not be removed. A writer that ends without
// cleaning up meanwhile leaves its temporary to the next program started.
void removeStaleTemporariesOnce(const std::string& folder, const std::string& target) {
    static std::mutex mutex;
    static std::set<std::pair<std::string, std::string>> done;
    const auto key = std::make_pair(folder, target);
    {
        // The mutex is not held while the folder is read. Two threads may therefore both read it
        // the first time, but a slow disk does not block other saves.
        std::lock_guard lock(mutex);
        if (done.count(key) != 0) return;
    }
    // Nothing is noted after a failure, so the next save tries again.
    if (!removeStaleTemporaries(folder, target)) return;
    std::lock_guard lock(mutex);
    done.insert(key);
}

void removeTemporaries(const std::vector<std::string>& temps, std::size_t from) {
    // Errors are ignored, as the caller is already about to report the first failure. A start
    // above 0 spares the names whose files have been renamed to their targets.
    for (std::size_t i = from; i < temps.size(); ++i) fileSystem().remove(temps[i]);
}

// The pieces of `bytes`: all of them at once.
std::function<std::string_view()> onePiece(std::string_view bytes) {
    // The second call returns an empty piece, which ends writeNewFile's loop; empty bytes end it
    // on the first call and leave an empty file. Only the view is kept, so the bytes must outlive
    // the function.
    return [bytes, given = false]() mutable -> std::string_view {
        if (given) return {};
        given = true;
        return bytes;
    };
}

// Writes the pieces that `next` gives into the new file `temp` and closes it; `written` is told
// of the file before it is closed. Returns 0 or the error; what `next` throws goes on (the file
// is closed, not removed).
int writeNewFile(const std::string& temp, const std::function<std::string_view()>& next,
                 const std::function<int(File&)>& written) {
    std::unique_ptr<File> file;
    if (const int err = fileSystem().open(temp, FileSystem::Open::CreateNew, file)) return err;
    int err = 0;
    while (err == 0) {
        // The piece has to stay valid only until next is called again, so a caller can reuse one
        // buffer.
        const std::string_view piece = next();
        if (piece.empty()) break;
        err = writeAll(*file, piece);
        if (err == 0) file->startWriteback();  // on its way while the next piece is made
    }
    // Runs only when every piece was written. This is where a single save syncs the file and a
    // batch registers it with its flush, both of which need the open handle.
    if (err == 0) err = written(*file);
    const int closed = file->close();
    // The first error wins; a failure of close alone still fails the save, before the rename.
    return err != 0 ? err : closed;
}

// Runs the batch's flush beside the caller, who keeps answering through `onStep`.
int flushBeside(FileSystem::BatchFlush& flush, const std::function<void(std::size_t)>& onStep,
                std::size_t steps) {
    // A plain int is enough: the thread writes it and the caller reads it only after join.
    int err = 0;
    std::atomic<bool> flushed{false};
    std::thread flusher([&] {
        err = flush.flushAll();
        flushed = true;
    });
    std::exception_ptr stepFailure;
    // Without a callback the loop is skipped and join does the waiting. With one, it is called
    // about every 20 milliseconds, with the same step count each time.
    while (onStep && !flushed && !stepFailure) {
        try {
            onStep(steps);
        } catch (...) {
            // Kept until the thread has been joined, since destroying a joinable std::thread ends
            // the program.
            stepFailure = std::current_exception();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    flusher.join();  // never left running, whatever the callback did
    if (stepFailure) std::rethrow_exception(stepFailure);
    return err;
}

}  // namespace

std::filesystem::path toPath(const std::string& utf8) {
    // Going through char8_t makes the path class read the bytes as UTF-8; from plain char, Windows
    // would use the ANSI code page.
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string fromPath(const std::filesystem::path& path) {
    const auto u8 = path.u8string();
    return std::string(u8.begin(), u8.end());
}

std::string withTrailingSeparator(std::string folder) {
    // Stops at one character, so that the root "/" survives; "veri//" shrinks to "veri" and gets
    // one separator back.
    while (folder.size() > 1 && (folder.back() == '/' || folder.back() == kPathSeparator))
        folder.pop_back();
    if (folder.empty() || (folder.back() != '/' && folder.back() != kPathSeparator))
        folder += kPathSeparator;
    return folder;
}

bool fileExists(const std::string& path) {
    FileSystem::PathKind kind = FileSystem::PathKind::None;
    // A failed query also gives false, so false does not prove that the name is free.
    return fileSystem().kindOf(path, kind) == 0 && kind == FileSystem::PathKind::File;
}

bool folderExists(const std::string& path) {
    FileSystem::PathKind kind = FileSystem::PathKind::None;
    return fileSystem().kindOf(path, kind) == 0 && kind == FileSystem::PathKind::Folder;
}

std::optional<std::int64_t> fileSize(const std::string& path) {
    std::int64_t bytes = 0;
    if (fileSystem().sizeOf(path, bytes) != 0) return std::nullopt;
    return bytes;
}

std::vector<std::string> folderNames(const std::string& folder) {
    std::vector<std::string> names;
    if (const int err = fileSystem().list(folder, names))
        throw Error(quoted(folder) + " klasörü okunamıyor: " + systemReason(err));
    return names;
}

std::string readWholeFile(const std::string& path) {
    std::unique_ptr<File> file;
    if (const int err = fileSystem().open(path, FileSystem::Open::Read, file))
        throw Error(quoted(path) + " dosyası açılamıyor: " + systemReason(err));
    std::int64_t size = 0;
    if (const int err = file->size(size)) throwRead(path, err);
    // The whole file at once, then on in pieces while it goes on (it may have grown since).
    std::string content;
    if (const int err = file->readAt(0, static_cast<std::size_t>(size), content))
        throwRead(path, err);
    // Fewer bytes than the size means that the file was cut meanwhile and its end is reached.
    if (content.size() < static_cast<std::size_t>(size)) return content;
    constexpr std::size_t kPiece = 1 << 20;
    std::string piece;
    // A full piece may have more behind it, a shorter one is the last. An unchanged file costs one
    // more read, which returns nothing.
    do {
        if (const int err = file->readAt(static_cast<std::int64_t>(content.size()), kPiece, piece))
            throwRead(path, err);
        content += piece;
    } while (piece.size() == kPiece);
    return content;
}

bool fileHolds(const std::string& path, std::string_view bytes) {
    std::unique_ptr<File> file;
    std::int64_t size = 0;
    // Comparing the sizes first spares reading a file that cannot match.
    if (fileSystem().open(path, FileSystem::Open::Read, file) != 0 || file->size(size) != 0 ||
        size != static_cast<std::int64_t>(bytes.size()))
        return false;
    constexpr std::size_t kPiece = 1 << 18;
    std::string piece;
    for (std::size_t at = 0;; at += kPiece) {
        // The min keeps substr from throwing at the end. With 512 KiB two full pieces match, then
        // an empty piece meets an empty rest and the answer is true.
        if (file->readAt(static_cast<std::int64_t>(at), kPiece, piece) != 0 ||
            piece != bytes.substr(std::min(at, bytes.size()), kPiece))
            return false;
        if (piece.size() < kPiece) return true;  // the end, at the end of `bytes`
    }
}

std::string absolutePath(const std::string& path, const std::string& folder) {
    // A path that fullUncPath accepts is returned in the form it gives, without the steps below.
    if (auto unc = fullUncPath(path)) return std::move(*unc);
    std::error_code ec;
    std::filesystem::path p = toPath(path);
    if (!p.is_absolute()) p = std::filesystem::absolute(toPath(folder), ec) / p;
    // Works on the text alone: /a/b and ../c.txt give /a/c.txt, and links are not resolved.
    return fromPath(p.lexically_normal());
}

std::size_t writeFilesAtomically(const std::vector<FileContent>& files,
                                 const std::function<void(std::size_t)>& onStep) {
    if (files.empty()) return 0;
    constexpr std::size_t kStep = 32;
    std::size_t steps = 0;
    const auto step = [&] {
        // Each file counts twice, once written and once renamed: 100 files make 200 steps and 6
        // calls here, besides those during the flush.
        if (onStep && ++steps % kStep == 0) onStep(steps);
    };
    std::vector<std::string> folders;
    for (const FileContent& file : files) {
        const std::string folder = folderOf(file.path);
        if (std::find(folders.begin(), folders.end(), folder) == folders.end())
            folders.push_back(folder);
    }
    for (const std::string& folder : folders) removeStaleTemporaries(folder, "");

    std::unique_ptr<FileSystem::BatchFlush> flush;
    if (const int err = fileSystem().startBatchFlush(folders, flush))
        throwCreate(files.front().path, err);
    std::vector<std::string> temps;
    for (const FileContent& file : files) {
        if (isReadOnly(file.path)) {
            removeTemporaries(temps, 0);
            throwCreate(file.path, EACCES);
        }
        temps.push_back(temporaryFor(file.path));
        // No target is touched in this loop. The new contents exist only under temporary names, so
        // a failed write can be undone by removing them.
        const int err = writeNewFile(temps.back(), onePiece(file.bytes),
                                     [&](File& f) { return flush->fileWritten(f); });
        if (err != 0) {
            removeTemporaries(temps, 0);
            throwCreate(file.path, err);
        }
        step();
    }
    int err = 0;
    try {
        // All contents must be on the disk before the first rename; otherwise a power cut could
        // leave a target's name on a file without its bytes.
        err = flushBeside(*flush, onStep, steps);
    } catch (...) {
        removeTemporaries(temps, 0);
        throw;
    }
    if (err != 0) {
        removeTemporaries(temps, 0);
        // The flush covers the batch as a whole and does not tell which file failed, so the first
        // one is named.
        throwCreate(files.front().path, err);
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        // Each rename is atomic, the batch is not: when file i fails, those before it already have
        // their new content and the others keep the old one.
        if (const int failed = fileSystem().replace(temps[i], files[i].path)) {
            removeTemporaries(temps, i);
            throwCreate(files[i].path, failed);
        }
        step();
    }
    // The renames are durable only after this. A failure throws although the new contents are
    // already in place.
    for (const std::string& folder : folders)
        if (const int failed = fileSystem().syncFolder(folder)) throwCreate(folder, failed);
    return files.size();
}

void removeLeftoverTemporaries(const std::string& folder) {
    // Reads the folder on each call, unlike the check that saves and removals make once per
    // process.
    removeStaleTemporaries(folder, "");
}

void removeFileDurably(const std::string& path) {
    removeStaleTemporariesOnce(folderOf(path), "");
    if (const int err = fileSystem().remove(path)) {
        // A file that is already gone counts as removed.
        if (err == ENOENT) return;
        throw Error(quoted(path) + " dosyası silinemiyor: " + systemReason(err));
    }
    if (const int err = fileSystem().syncFolder(folderOf(path)))
        throw Error(quoted(path) + " dosyası silinemiyor: " + systemReason(err));
}

void renameFileDurably(const std::string& from, const std::string& to) {
    int err = fileSystem().replace(from, to);
    // One sync covers both names, because replace works inside a single folder.
    if (err == 0) err = fileSystem().syncFolder(folderOf(to));
    if (err != 0)
        throw Error(quoted(from) + " dosyasının adı değiştirilemiyor: " + systemReason(err));
}

void createFolderDurably(const std::string& folder) {
    // The missing folders, the deepest first.
    std::vector<std::filesystem::path> missing;
    std::filesystem::path at = toPath(folder).lexically_normal();
    if (!at.empty() && at.filename().empty()) at = at.parent_path();  // "a/b/": "a/b"
    for (; !at.empty(); at = at.parent_path()) {
        FileSystem::PathKind kind = FileSystem::PathKind::None;
        if (const int err = fileSystem().kindOf(fromPath(at), kind))
            throw Error(quoted(folder) + " klasörü oluşturulamıyor: " + systemReason(err));
        // The climb ends at the first folder that exists: for veri/2024/ocak with only veri there,
        // missing holds ocak and then 2024, and the loop below creates them in reverse.
        if (kind == FileSystem::PathKind::Folder) break;
        // A plain file in the way is listed too; creating the folder then gives EEXIST,
        // folderExists says no, and the error is thrown.
        missing.push_back(at);
        // Ends below the root, or at the first part of a relative path, so the root itself is
        // never created.
        if (at == at.parent_path() || at.parent_path() == at.root_path()) break;
    }
    // Each one made, then its name made durable in the folder that holds it.
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        int err = fileSystem().createFolder(fromPath(*it));
        if (err == EEXIST && folderExists(fromPath(*it))) err = 0;  // made by another meanwhile
        if (err == 0) {
            const std::filesystem::path above = it->parent_path();
            err = fileSystem().syncFolder(above.empty() ? "." : fromPath(above));
        }
        if (err != 0)
            throw Error(quoted(folder) + " klasörü oluşturulamıyor: " + systemReason(err));
    }
}

void writeFileAtomically(const std::string& path, std::string_view bytes) {
    writeFileAtomically(path, onePiece(bytes));
}

void writeFileAtomically(const std::string& path, const std::function<std::string_view()>& next) {
    if (isReadOnly(path)) throwCreate(path, EACCES);
    removeStaleTemporariesOnce(folderOf(path), fromPath(toPath(path).filename()));
    const std::string temp = temporaryFor(path);
    // The file's bytes are on the disk before its name replaces the old one.
    int err = 0;
    try {
        // The pieces come from the caller's function, which may throw; the half-written temporary
        // is then removed and the target keeps its old content.
        err = writeNewFile(temp, next, [](File& f) { return f.sync(); });
    } catch (...) {
        fileSystem().remove(temp);
        throw;
    }
    // Reached with err 0 only when writing, syncing and closing all succeeded.
    if (err == 0) err = fileSystem().replace(temp, path);
    if (err != 0) {
        fileSystem().remove(temp);
        throwCreate(path, err);
    }
    // The new content already stands under the name here; an error means only that the rename may
    // not outlast a power cut.
    if (const int failed = fileSystem().syncFolder(folderOf(path))) throwCreate(path, failed);
}

AppendFile::AppendFile(const std::string& path) : path_(path) {
    if (const int err = fileSystem().open(path, FileSystem::Open::Append, file_))
        throwCreate(path, err);
    if (const int err = file_->size(initialSize_)) throwCreate(path, err);
    size_ = initialSize_;
    std::string last;
    // A failure to read the last byte is no error: initialLastByte_ is then left as it was, as it
    // is for an empty file.
    if (initialSize_ > 0 && file_->readAt(initialSize_ - 1, 1, last) == 0 && last.size() == 1)
        initialLastByte_ = static_cast<unsigned char>(last[0]);
}

AppendFile::AppendFile(AppendFile&& other) noexcept = default;
AppendFile& AppendFile::operator=(AppendFile&& other) noexcept = default;
AppendFile::~AppendFile() = default;

void AppendFile::write(std::string_view bytes) {
    std::size_t written = 0;
    const int err = file_->write(bytes, written);
    // Added before the error is thrown, so size_ also counts the part that a failed write left in
    // the file.
    size_ += static_cast<std::int64_t>(written);
    if (err != 0) throwWrite(path_, err);
}

void AppendFile::sync() {
    if (const int err = file_->sync()) throwWrite(path_, err);
}

void AppendFile::lockForWriting(long long waitMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        const int err = file_->tryLockForWriting();
        if (err == 0) return;
        if (err != EWOULDBLOCK) throwWrite(path_, err);
        // Checked after the attempt, so the lock is tried at least once, then about every 50
        // milliseconds until the time is up.
        if (std::chrono::steady_clock::now() >= deadline)
            throw Error("'" + path_ + "'" +
                        " dosyası başka bir aktarım tarafından kullanılıyor (aynı dosyaya yazan "
                        "başka bir program klasörü). Bitmesini bekleyip yeniden deneyin");
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

void AppendFile::truncate(std::int64_t size) {
    if (const int err = file_->truncate(size)) throwWrite(path_, err);
    // Changed only after the cut succeeded, so size_ keeps matching the file when it fails.
    size_ = size;
}

std::string AppendFile::readAt(std::int64_t offset, std::size_t count) const {
    std::string out;
    // Reaching the end of the file is no error; the text is then shorter than count, and callers
    // must check its length.
    if (const int err = file_->readAt(offset, count, out)) throwRead(path_, err);
    return out;
}

}  // namespace kestrova
