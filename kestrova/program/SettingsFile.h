#pragma once
// An INI file read and written with the rules of the Windows profile-string functions:
// - a missing file, section or key reads as the default; a key present with an empty value
//   reads as the empty text;
// - section and key names match without regard to letter case (ASCII rules) and around spaces;
// - a value is read without the blanks around it, and without one pair of matching quotes;
// - a write creates the file, the section and the key as needed and keeps every other line as
//   it was; the file is replaced atomically.
// The file is Windows-1254 text; names and values in memory are UTF-8.

#include <string>
#include <string_view>

namespace kestrova {

// The same rules on the (UTF-8) text of a settings file, without any file.
std::string profileString(std::string_view text, std::string_view section, std::string_view key,
                          std::string_view defaultValue);
std::string withProfileString(std::string_view text, std::string_view section, std::string_view key,
                              std::string_view value);

class SettingsFile {
  public:
    explicit SettingsFile(std::string path = {}) : path_(std::move(path)) {}
    const std::string& path() const { return path_; }

    // Throws Error only when the file exists but cannot be read.
    std::string readString(std::string_view section, std::string_view key,
                           std::string_view defaultValue) const;

    // Throws Error naming the settings file when it cannot be written.
    void writeString(std::string_view section, std::string_view key, std::string_view value) const;

  private:
    std::string path_;
};

}  // namespace kestrova
