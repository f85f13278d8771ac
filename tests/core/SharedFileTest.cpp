// Files that another Windows program holds without sharing them: said as such, with the file's
// name, and tried again while the hold is short.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>

#include <chrono>
#include <thread>

#include "TestFolder.h"
#include "support/Error.h"
#include "support/Files.h"

namespace kestrova {
namespace {

using test::TestFolder;

// Another program's handle on the file, shared with nobody.
HANDLE holdExclusively(const std::string& path) {
    // Share mode 0 makes further opens of the file fail until this handle is closed. OPEN_ALWAYS
    // creates a missing file, so callers need not write it first.
    return ::CreateFileW(toPath(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                         OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

TEST(SharedFile, AHeldFileIsSaidWithItsName) {
    TestFolder folder;
    const std::string path = folder.file("Hareketler.txt");
    const HANDLE other = holdExclusively(path);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    try {
        // The hold outlasts this attempt, so retrying cannot help and the constructor has to give
        // up with an Error.
        AppendFile file(path);
        ADD_FAILURE() << "opened a file that another program holds";
    } catch (const Error& e) {
        const std::string text = e.what();
        EXPECT_NE(text.find("başka bir program tarafından kullanılıyor"), std::string::npos)
            << text;
        EXPECT_NE(text.find(path), std::string::npos) << text;
    }
    ::CloseHandle(other);
}

TEST(SharedFile, AShortHoldIsWaitedFor) {
    TestFolder folder;
    const std::string output = folder.file("Hareketler.txt");
    const std::string table = folder.file("Cihazlar.Dat");
    folder.write("Cihazlar.Dat", "eski");
    for (const std::string& path : {output, table}) {
        const HANDLE other = holdExclusively(path);
        ASSERT_NE(other, INVALID_HANDLE_VALUE);
        // Lets go from a second thread after 400 ms, while the main thread is already trying to
        // open the file. Success therefore depends on the retries lasting longer than that.
        std::thread release([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            ::CloseHandle(other);
        });
        if (path == output)
            EXPECT_NO_THROW(AppendFile file(path));
        else
            EXPECT_NO_THROW(writeFileAtomically(path, "yeni"));
        // The thread uses `other` by reference and must end before that goes out of scope;
        // destroying an unjoined std::thread would also terminate the program.
        release.join();
    }
    // The absence of an exception is not enough: the new content must have replaced "eski" once
    // the hold ended.
    EXPECT_EQ(folder.read("Cihazlar.Dat"), "yeni");
}

}  // namespace
}  // namespace kestrova
#endif
