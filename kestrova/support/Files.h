#pragma once
// File access of the system. Paths are UTF-8 text; errors are Error with the file's name and the
// system's reason in Turkish. Every operation goes through fileSystem() (support/FileSystem.h),
// whose platform implementations say what reaches the disk when.
// Folder support/: the lowest layer of the core; includes nothing of Kestrova but itself.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/FileSystem.h"

namespace kestrova {

#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

std::filesystem::path toPath(const std::string& utf8);
std::string fromPath(const std::filesystem::path& path);

// This process's id (names of files that only this process writes).
int currentProcessId();

// The folder of the running executable, ending in the path separator.
std::string executableFolder();

// A folder path with exactly one separator at its end.
std::string withTrailingSeparator(std::string folder);

bool fileExists(const std::string& path);
bool folderExists(const std::string& path);
// The size of the file `path` names; none when there is none (or it cannot be asked).
std::optional<std::int64_t> fileSize(const std::string& path);
// The names in `folder` (not paths), in no set order. Throws "klasörü okunamıyor" naming the
// folder and the reason, also when it is missing.
std::vector<std::string> folderNames(const std::string& folder);

// The whole content of a file; throws "dosyası açılamıyor" naming the file and the reason.
std::string readWholeFile(const std::string& path);
// True when the file holds exactly `bytes` (compared a part at a time, without a copy of the
// whole file); false also when it cannot be read.
bool fileHolds(const std::string& path, std::string_view bytes);

// True when both paths name the same file: on Windows compared as Windows compares them (full
// paths, letter case ignored as NTFS ignores it: ş/Ş pair, İ/i do not), elsewhere as absolute,
// normalised paths byte for byte (support/PathCompare.cpp). The one comparison of paths.
bool samePath(const std::string& a, const std::string& b);
// The part of `path` below `folder` (compared by samePath), or none when it is not below it.
std::optional<std::string> pathBelow(const std::string& path, const std::string& folder);

// `path` as an absolute path: a relative one is taken against `folder` (itself made absolute
// against the current folder). A UNC path (\\server\share\...) stays one.
std::string absolutePath(const std::string& path, const std::string& folder);
// On Windows a UNC path (\\server\share\...) made full as Windows makes it; none for any other
// path, and elsewhere than Windows (the standard library here reads such a path as one below
// the current drive's root).
std::optional<std::string> fullUncPath(const std::string& path);

// Replaces the file by `bytes` atomically: a temporary file beside it is written, flushed to
// disk and renamed over it. A failure leaves the old file whole and throws "dosyası
// oluşturulamıyor" naming the file and the reason. A file the operator made read-only is not
// replaced (the same error). Temporary files that a killed save left beside it are removed.
void writeFileAtomically(const std::string& path, std::string_view bytes);
// The same with the bytes made a piece at a time: `next` gives the next piece, an empty one after
// the last. Each piece is on its way to the disk while the next is made. When `next` throws, the
// old file stays whole and the exception goes on.
void writeFileAtomically(const std::string& path, const std::function<std::string_view()>& next);

// Replaces many files, each atomically, with a constant number of disk flushes: every new file
// is written beside its target, all of them are flushed to disk together, then each is renamed
// over its target and the folders are flushed once. Temporary files that a killed batch left in
// those folders are removed first. A reader sees each file old or new, never
// torn. A failure while writing leaves every target as it was; a failure while renaming leaves
// the files before it new. Returns how many targets were replaced (all of them, or throws Error
// naming the file that failed).
struct FileContent {
    std::string path;
    std::string bytes;
};
// `onStep`, when given, is called now and then with the number of files handled (written, then
// renamed: 2 × files in all), so that a window can keep answering.
std::size_t writeFilesAtomically(const std::vector<FileContent>& files,
                                 const std::function<void(std::size_t)>& onStep = {});

// Removes the temporary files in `folder` that a killed save left (their writer is gone).
void removeLeftoverTemporaries(const std::string& folder);

// Removes a file and makes the removal durable; a missing file is no error. Throws Error.
void removeFileDurably(const std::string& path);

// Renames a file over `to` and makes the rename durable. Throws Error naming the file.
void renameFileDurably(const std::string& from, const std::string& to);

// Creates a folder (and those above it) when missing and makes its name durable in the folder
// that holds it. Throws Error naming the folder.
void createFolderDurably(const std::string& folder);

// A file opened for appending (created when missing). Every write goes to the end; `sync`
// flushes what was written to the disk. Move-only; closes on destruction.
class AppendFile {
  public:
    // Throws "dosyası oluşturulamıyor" when the file can be neither opened nor created.
    explicit AppendFile(const std::string& path);
    AppendFile(AppendFile&& other) noexcept;
    AppendFile& operator=(AppendFile&& other) noexcept;
    AppendFile(const AppendFile&) = delete;
    AppendFile& operator=(const AppendFile&) = delete;
    ~AppendFile();

    const std::string& path() const { return path_; }
    // Size of the file when it was opened.
    std::int64_t initialSize() const { return initialSize_; }
    // Last byte of the file when it was opened; -1 for an empty file.
    int initialLastByte() const { return initialLastByte_; }
    // Bytes in the file: its size when opened and every byte written since (also the bytes of
    // a write that then failed).
    std::int64_t size() const { return size_; }

    // Appends every byte or throws "dosyasına yazılamıyor"; after a failure size() tells how
    // many of them reached the file.
    void write(std::string_view bytes);
    void sync();  // throws "dosyasına yazılamıyor"
    // Starts putting what was written on the disk, so that a later sync has less to wait for.
    void startWriteback() { file_->startWriteback(); }
    // Takes the file for this writer alone, until it is closed: another program's transfer that
    // writes the same file waits for it (up to `waitMs`) or is refused. The lock lies on the
    // file itself (on Windows a byte range far past its end), so no other file's deletion or
    // renaming defeats it. Throws Error "başka bir aktarım tarafından kullanılıyor" when the
    // wait runs out.
    void lockForWriting(long long waitMs);
    // Cuts the file back to `size` bytes. Throws "dosyasına yazılamıyor".
    void truncate(std::int64_t size);
    // Reads `count` bytes from `offset` (fewer at the end of the file). Throws "okunamıyor".
    std::string readAt(std::int64_t offset, std::size_t count) const;

  private:
    std::string path_;
    std::unique_ptr<FileSystem::File> file_;
    std::int64_t initialSize_ = 0;
    std::int64_t size_ = 0;
    int initialLastByte_ = -1;
};

}  // namespace kestrova
