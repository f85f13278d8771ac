// WNetGetUniversalName lives in mpr.dll, which is no DLL that Windows always takes from the
// system folder: it is loaded when first needed, from the system folder only, so that no DLL of
// that name beside the program is ever loaded.
#include "support/NetworkPath.h"

#ifdef _WIN32
#include <windows.h>
// after windows.h
#include <winnetwk.h>
#endif

#include <filesystem>
#include <vector>

#include "support/Files.h"

namespace kestrova {
namespace {

std::function<std::optional<std::string>(const std::string&)>& lookupForTests() {
    static std::function<std::optional<std::string>(const std::string&)> lookup;
    return lookup;
}

#ifdef _WIN32
using GetUniversalName = DWORD(WINAPI*)(LPCWSTR, DWORD, LPVOID, LPDWORD);

// The static is initialised once, on the first call, so a failed load is remembered too and later
// calls get the same null. The library is never freed, which keeps the returned pointer valid.
GetUniversalName universalNameCall() {
    static GetUniversalName call = [] {
        const HMODULE mpr = ::LoadLibraryExW(L"mpr.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (!mpr) return GetUniversalName(nullptr);
        return reinterpret_cast<GetUniversalName>(
            reinterpret_cast<void (*)()>(::GetProcAddress(mpr, "WNetGetUniversalNameW")));
    }();
    return call;
}

// The size is checked before the characters are read, so an empty path gives false. "Z:" alone and
// "z:dosya" both pass; no separator is needed after the colon.
bool startsWithDriveLetter(const std::string& path) {
    return path.size() >= 2 && path[1] == ':' &&
           ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

std::optional<std::string> systemLookup(const std::string& path) {
    const GetUniversalName call = universalNameCall();
    if (!call) return std::nullopt;
    const std::wstring wide = toPath(path).wstring();
    std::vector<BYTE> buffer(1024);
    DWORD size = static_cast<DWORD>(buffer.size());
    DWORD result = call(wide.c_str(), UNIVERSAL_NAME_INFO_LEVEL, buffer.data(), &size);
    // The first call has then stored the needed byte count in `size`; one retry follows with a
    // buffer of that length.
    if (result == ERROR_MORE_DATA) {
        buffer.resize(size);
        result = call(wide.c_str(), UNIVERSAL_NAME_INFO_LEVEL, buffer.data(), &size);
    }
    if (result != NO_ERROR) return std::nullopt;  // not on a mapped drive, or not connected
    // `lpUniversalName` points into `buffer` itself, so the name has to be turned into a string of
    // its own before the buffer goes.
    const auto* info = reinterpret_cast<const UNIVERSAL_NAME_INFOW*>(buffer.data());
    if (!info->lpUniversalName || !info->lpUniversalName[0]) return std::nullopt;
    return fromPath(std::filesystem::path(info->lpUniversalName));
}
#else
std::optional<std::string> systemLookup(const std::string&) {
    return std::nullopt;
}
#endif

}  // namespace

std::string universalPath(const std::string& path) {
    const auto& test = lookupForTests();
    // A set test function replaces the system lookup entirely; when it gives none, the path comes
    // back unchanged.
    const std::optional<std::string> unc = test ? test(path) : systemLookup(path);
    return unc.value_or(path);
}

std::optional<std::string> sessionOnlyDriveOf(const std::string& path) {
#ifdef _WIN32
    if (!startsWithDriveLetter(path)) return std::nullopt;
    // GetDriveTypeW wants a root with its trailing backslash: "z:\Bordro\a.txt" is asked about as
    // "z:\".
    const std::wstring root = toPath(path.substr(0, 2) + "\\").wstring();
    const UINT type = ::GetDriveTypeW(root.c_str());
    if (type != DRIVE_REMOTE && type != DRIVE_NO_ROOT_DIR) return std::nullopt;
    std::string drive = path.substr(0, 2);
    // Only ASCII letters get here, so 'a' or above means lower case: "z:" becomes "Z:".
    if (drive[0] >= 'a') drive[0] = static_cast<char>(drive[0] - 'a' + 'A');
    return drive;
#else
    (void)path;
    return std::nullopt;
#endif
}

void setUniversalPathLookupForTests(
    std::function<std::optional<std::string>(const std::string&)> lookup) {
    lookupForTests() = std::move(lookup);
}

}  // namespace kestrova
