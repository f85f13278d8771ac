#include "widgets/FolderWindow.h"

#ifdef _WIN32
#include <windows.h>

#include <cstdint>
#include <cwchar>
#endif

namespace kestrova {

#ifdef _WIN32
namespace {

// The property's name: a hash of the folder with letter case ignored, as Windows compares paths.
std::wstring markOf(const std::string& folder) {
    std::uint64_t hash = 1469598103934665603ull;  // FNV-1a
    for (char c : folder) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    }
    wchar_t name[48];
    std::swprintf(name, 48, L"Kestrova.Klasor.%016llx", static_cast<unsigned long long>(hash));
    return name;
}

}  // namespace

void markFolderWindow(QWidget& window, const std::string& folder) {
    ::SetPropW(reinterpret_cast<HWND>(window.winId()), markOf(folder).c_str(),
               reinterpret_cast<HANDLE>(1));
}

void unmarkFolderWindow(QWidget& window, const std::string& folder) {
    ::RemovePropW(reinterpret_cast<HWND>(window.winId()), markOf(folder).c_str());
}

bool raiseFolderWindow(const std::string& folder) {
    struct Search {
        std::wstring mark;
        HWND found = nullptr;
    } search{markOf(folder)};
    ::EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            auto* s = reinterpret_cast<Search*>(data);
            if (!::GetPropW(window, s->mark.c_str())) return TRUE;
            s->found = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    if (!search.found) return false;
    if (::IsIconic(search.found)) ::ShowWindow(search.found, SW_RESTORE);
    // Windows may refuse the foreground to a process that the operator did not start from
    // the foreground; the window is then at least put on top of the others.
    ::SetForegroundWindow(search.found);
    ::BringWindowToTop(search.found);
    ::SetWindowPos(search.found, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    return true;
}
#else
void markFolderWindow(QWidget&, const std::string&) {}
void unmarkFolderWindow(QWidget&, const std::string&) {}
bool raiseFolderWindow(const std::string&) {
    return false;
}
#endif

}  // namespace kestrova
