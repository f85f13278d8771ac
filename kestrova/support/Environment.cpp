/*
 * Reads one environment variable through the platform's own call and returns it as UTF-8.
 */
#include "support/Environment.h"

#include <cstdlib>
#ifdef _WIN32
#include <filesystem>
#endif

namespace kestrova {

std::optional<std::string> environmentVariable(const char* name) {
#ifdef _WIN32
    const std::wstring wideName(name, name + std::char_traits<char>::length(name));  // ASCII names
    const wchar_t* value = _wgetenv(wideName.c_str());
    if (!value || !*value) return std::nullopt;
    // The path class serves only as a converter here, from UTF-16 to UTF-8; the value need not be
    // a path.
    const std::u8string text = std::filesystem::path(value).u8string();
    return std::string(text.begin(), text.end());
#else
    const char* value = std::getenv(name);
    if (!value || !*value) return std::nullopt;
    return std::string(value);
#endif
}

}  // namespace kestrova
