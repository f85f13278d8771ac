/*
 * Chooses the file system that the file layer uses and holds the write loop for platform
 * implementations.
 */
#include "support/FileSystem.h"

#include <atomic>
#include <cerrno>

namespace kestrova {
namespace {

// Not owned: whoever sets the wrapper must keep it alive while it is in use.
std::atomic<FileSystem*> wrapperForTests{nullptr};

}  // namespace

FileSystem& fileSystem() {
    FileSystem* wrapper = wrapperForTests.load();
    return wrapper != nullptr ? *wrapper : platformFileSystem();
}

void setFileSystemForTests(FileSystem* wrapper) {
    wrapperForTests.store(wrapper);
}

int writeEvery(std::string_view bytes, std::size_t& written,
               const std::function<long long(const char*, std::size_t)>& writeSome) {
    written = 0;
    while (!bytes.empty()) {
        const long long n = writeSome(bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        // Zero bytes taken would otherwise repeat this loop for ever.
        if (n == 0) return EIO;
        bytes.remove_prefix(static_cast<std::size_t>(n));
        // Counted after each call, so a later failure still reports the part that was written.
        written += static_cast<std::size_t>(n);
    }
    return 0;
}

}  // namespace kestrova
