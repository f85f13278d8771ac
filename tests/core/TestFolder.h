#pragma once
// A temporary program folder for one test, removed afterwards.

#include <string>

namespace kestrova::test {

class TestFolder {
  public:
    TestFolder();
    ~TestFolder();
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;

    // The folder, ending in the path separator.
    const std::string& path() const { return path_; }
    // A path inside the folder ("/" separates parts).
    std::string file(const std::string& relative) const;

    void write(const std::string& relative, const std::string& bytes) const;
    std::string read(const std::string& relative) const;
    bool exists(const std::string& relative) const;

  private:
    std::string path_;
};

}  // namespace kestrova::test
