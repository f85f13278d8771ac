#include "support/FileSystem.h"

#include <atomic>

namespace kestrova {
namespace {

std::atomic<FileSystem*> wrapperForTests{nullptr};

}  // namespace

FileSystem& fileSystem() {
    FileSystem* wrapper = wrapperForTests.load();
    return wrapper != nullptr ? *wrapper : platformFileSystem();
}

void setFileSystemForTests(FileSystem* wrapper) {
    wrapperForTests.store(wrapper);
}

}  // namespace kestrova
