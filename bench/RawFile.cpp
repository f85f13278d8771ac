/*
 * Does file work directly with system calls, giving the file benchmarks a baseline with little
 * besides the kernel's own cost. The atomic replace builds on the plain synced write, and
 * benchFolder supplies the directory to work in.
 */
#include "RawFile.h"
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace kestrova::bench {

void rawWriteAndSync(const std::string& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // write() may take only part of the bytes, so the view shrinks by what was accepted until it
    // is empty.
    while (!bytes.empty()) {
        const auto n = ::write(fd, bytes.data(), bytes.size());
        if (n <= 0) break;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    ::fsync(fd);
    ::close(fd);
}

void rawAtomicReplace(const std::string& path, std::string_view bytes) {
    // Beside the target, because rename cannot cross file systems.
    const std::string temporary = path + ".tmp";
    rawWriteAndSync(temporary, bytes);
    ::rename(temporary.c_str(), path.c_str());
    // "a/b.dat" gives "a/". Without a slash, npos + 1 wraps to 0, the folder is empty and "." is
    // opened instead.
    const std::string folder = path.substr(0, path.find_last_of('/') + 1);
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY);
    ::fsync(fd);
    ::close(fd);
}

std::string rawRead(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    struct stat info {};
    ::fstat(fd, &info);
    std::string out(static_cast<std::size_t>(info.st_size), '\0');
    std::size_t done = 0;
    while (done < out.size()) {
        const auto n = ::read(fd, out.data() + done, out.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return out;
}

std::string benchFolder(const std::string& name) {
    const auto path = std::filesystem::temp_directory_path() / ("kestrova-bench-" + name);
    // Wipes what an earlier run left, so calling this twice with one name destroys the first
    // caller's files.
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
    return path.string() + "/";
}

}  // namespace kestrova::bench
