#pragma once
// File access of the system. Paths are UTF-8 text; errors are Error with the file's name and the
// system's reason in Turkish.
// Folder support/: the lowest layer of the core; includes nothing of Kestrova but itself.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace kestrova {

#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

std::filesystem::path toPath(const std::string& utf8);
std::string fromPath(const std::filesystem::path& path);

// The folder of the running executable, ending in the path separator.
std::string executableFolder();

// A folder path with exactly one separator at its end.
std::string withTrailingSeparator(std::string folder);

bool fileExists(const std::string& path);
bool folderExists(const std::string& path);

// The whole content of a file; throws "dosyası açılamıyor" naming the file and the reason.
std::string readWholeFile(const std::string& path);

// Replaces the file by `bytes` atomically: a temporary file beside it is written, flushed to
// disk and renamed over it. A failure leaves the old file whole and throws "dosyası
// oluşturulamıyor" naming the file and the reason.
void writeFileAtomically(const std::string& path, std::string_view bytes);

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

    void write(std::string_view bytes);  // throws "dosyasına yazılamıyor"
    void sync();                         // throws "dosyasına yazılamıyor"

  private:
    std::string path_;
    int fd_ = -1;
    std::int64_t initialSize_ = 0;
    int initialLastByte_ = -1;
};

}  // namespace kestrova
