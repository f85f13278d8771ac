/*
 * Gives a test its own directory under the system's temporary one and moves bytes in and out of it
 * by relative path. The constructor fixes the root, and file() joins a relative path onto it for
 * write, read and exists. The destructor removes the whole tree, whatever the test left there.
 */
#include "TestFolder.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace kestrova::test {
namespace {

#ifdef _WIN32
constexpr char kSeparator = '\\';
#else
constexpr char kSeparator = '/';
#endif

}  // namespace

TestFolder::TestFolder() {
    std::random_device random;
    const auto base = std::filesystem::temp_directory_path() /
                      ("kestrova-test-" + std::to_string(random()) + std::to_string(random()));
    std::filesystem::create_directories(base);
    path_ = base.string() + kSeparator;
}

TestFolder::~TestFolder() {
    // Errors go into this code because an exception leaving a destructor would end the test run.
    // Owner rights come back first, since a root made read-only could not be emptied.
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

std::string TestFolder::file(const std::string& relative) const {
    std::string native = relative;
    for (char& c : native)
        if (c == '/') c = kSeparator;
    return path_ + native;
}

void TestFolder::write(const std::string& relative, const std::string& bytes) const {
    const std::filesystem::path target = file(relative);
    std::filesystem::create_directories(target.parent_path());
    std::ofstream out(target, std::ios::binary);
    out << bytes;
}

std::string TestFolder::read(const std::string& relative) const {
    // A file that cannot be opened reads as an empty string, so only exists() tells missing from
    // empty.
    std::ifstream in(file(relative), std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

bool TestFolder::exists(const std::string& relative) const {
    return std::filesystem::exists(file(relative));
}

}  // namespace kestrova::test
