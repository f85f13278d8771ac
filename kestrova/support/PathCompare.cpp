// Whether two paths name the same file, as the file system decides it. On Windows both are made
// full paths as Windows makes them (GetFullPathNameW: the current folder and drive, "." and "..",
// "/" for "\", trailing dots and spaces), then compared by CompareStringOrdinal ignoring case:
// the system's own upper-case table, the one NTFS folds names with (ş/Ş, ğ/Ğ, ü/Ü pair; İ and i
// do not, nor ı and I), never a locale's rules. Elsewhere paths are absolute and normalised and
// compared byte for byte, as POSIX file systems name files.
#ifdef _WIN32
#include <windows.h>
#endif

#include <filesystem>
#include <optional>

#include "support/FileSystem.h"
#include "support/Files.h"

namespace kestrova {
namespace {

#ifdef _WIN32
// The full path without a separator at its end (a drive's or share's root keeps its own).
std::wstring fullPath(const std::string& path) {
    const std::wstring given = toPath(path).wstring();
    std::wstring full(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetFullPathNameW(given.c_str(), static_cast<DWORD>(full.size()),
                                           full.data(), nullptr);
        if (n == 0) return given;
        if (n < full.size()) {
            full.resize(n);
            break;
        }
        full.resize(n);
    }
    const std::size_t root = fromPath(toPath(fromPath(full)).root_path()).size();
    while (full.size() > 1 && full.size() > root && (full.back() == L'\\' || full.back() == L'/'))
        full.pop_back();
    return full;
}

bool sameFullPath(const std::wstring& a, const std::wstring& b) {
    return ::CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                                  static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}
#else
std::string fullPath(const std::string& path) {
    std::error_code ec;
    std::string full = fromPath(std::filesystem::absolute(toPath(path), ec).lexically_normal());
    while (full.size() > 1 && full.back() == '/') full.pop_back();
    return full;
}

bool sameFullPath(const std::string& a, const std::string& b) {
    return a == b;
}
#endif

}  // namespace

std::optional<std::string> fullUncPath(const std::string& path) {
#ifdef _WIN32
    const bool unc = path.size() > 2 && (path[0] == '\\' || path[0] == '/') &&
                     (path[1] == '\\' || path[1] == '/');
    if (unc) return fromPath(std::filesystem::path(fullPath(path)));
#else
    (void)path;
#endif
    return std::nullopt;
}

bool samePath(const std::string& a, const std::string& b) {
    return sameFullPath(fullPath(a), fullPath(b));
}

bool sameNormalisedPath(const std::string& a, const std::string& b) {
    return samePath(a, b);
}

std::optional<std::string> pathBelow(const std::string& path, const std::string& folder) {
    std::filesystem::path at = toPath(path), rest;
    for (;;) {
        if (samePath(fromPath(at), folder)) {
            if (rest.empty()) return std::nullopt;
            return fromPath(rest);
        }
        const std::filesystem::path parent = at.parent_path();
        if (parent.empty() || parent == at) return std::nullopt;
        if (!at.filename().empty()) rest = rest.empty() ? at.filename() : at.filename() / rest;
        at = parent;
    }
}

}  // namespace kestrova
