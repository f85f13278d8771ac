#include "KaydetUnit.h"

#include <windows.h>

#include <cstdint>
#include <fstream>

namespace kaydet {
namespace {

std::wstring withSeparator(std::wstring folder) {
    if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
    return folder;
}

bool isFolder(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool blank(const std::wstring& text) {
    return text.find_first_not_of(L' ') == std::wstring::npos;
}

void setString(REGSAM view, const std::wstring& key, const wchar_t* name,
               const std::wstring& value) {
    HKEY handle;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, (L"Software\\Classes\\" + key).c_str(), 0, nullptr, 0,
                        KEY_WRITE | view, nullptr, &handle, nullptr) != ERROR_SUCCESS)
        return;
    RegSetValueExW(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(handle);
}

}  // namespace

Folders findFolders() {
    Folders folders;
    wchar_t buffer[MAX_PATH + 1];
    const DWORD length = GetModuleFileNameW(nullptr, buffer, MAX_PATH + 1);
    std::wstring exe(buffer, length);
    folders.source = exe.substr(0, exe.find_last_of(L'\\') + 1);

    const UINT systemLength = GetSystemDirectoryW(buffer, MAX_PATH + 1);
    if (systemLength > 0 && systemLength <= MAX_PATH)
        folders.system = std::wstring(buffer, systemLength);

    // Found at run time: 32-bit Windows has no such function.
    using GetWow64Folder = UINT(WINAPI*)(LPWSTR, UINT);
    const auto getWow64Folder = reinterpret_cast<GetWow64Folder>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetSystemWow64DirectoryW")));
    if (getWow64Folder) {
        const UINT n = getWow64Folder(buffer, MAX_PATH + 1);
        if (n >= 1 && n <= MAX_PATH) folders.system32Bit = std::wstring(buffer, n);
    }
    return folders;
}

void copyComponentFiles(const Folders& folders) {
    const auto copyAll = [&](const std::wstring& target) {
        for (const wchar_t* file : kComponentFiles)
            CopyFileW((folders.source + file).c_str(), (withSeparator(target) + file).c_str(),
                      FALSE);
    };
    copyAll(folders.system);
    if (!blank(folders.system32Bit) && isFolder(folders.system32Bit)) copyAll(folders.system32Bit);
}

bool controlIs64Bit(const std::wstring& controlPath) {
    std::ifstream file(controlPath.c_str(), std::ios::binary);
    char header[0x40] = {};
    if (!file.read(header, sizeof header) || header[0] != 'M' || header[1] != 'Z') return false;
    std::uint32_t peOffset = 0;
    for (int i = 0; i < 4; ++i)
        peOffset |= static_cast<std::uint32_t>(static_cast<unsigned char>(header[0x3C + i]))
                    << (8 * i);
    char pe[6] = {};
    file.seekg(peOffset);
    if (!file.read(pe, sizeof pe) || pe[0] != 'P' || pe[1] != 'E' || pe[2] || pe[3]) return false;
    const unsigned machine = static_cast<unsigned char>(pe[4]) | static_cast<unsigned char>(pe[5])
                                                                     << 8;
    return machine == 0x8664 || machine == 0xAA64;
}

std::wstring registrationFolder(const Folders& folders, bool control64Bit) {
    if (!control64Bit && !blank(folders.system32Bit) && isFolder(folders.system32Bit))
        return withSeparator(folders.system32Bit);
    return withSeparator(folders.system);
}

void registerSurrogate(bool control64Bit) {
    const REGSAM view = control64Bit ? KEY_WOW64_64KEY : KEY_WOW64_32KEY;
    setString(view, std::wstring(L"CLSID\\") + kControlClassId, L"AppID", kControlClassId);
    setString(view, std::wstring(L"AppID\\") + kControlClassId, L"DllSurrogate", L"");
}

bool runRegistration(const std::wstring& folder) {
    const std::wstring program = folder + L"regsvr32.exe";
    std::wstring commandLine = L"\"" + program + L"\" \"" + folder + kControlFile + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOWNORMAL;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        folder.c_str(), &startup, &process))
        return false;
    CloseHandle(process.hThread);
    // Until regsvr32 ends (its message answered), Kaydet's own window keeps painting.
    while (MsgWaitForMultipleObjects(1, &process.hProcess, FALSE, INFINITE, QS_ALLINPUT) ==
           WAIT_OBJECT_0 + 1) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    CloseHandle(process.hProcess);
    return true;
}

void install() {
    const Folders folders = findFolders();
    copyComponentFiles(folders);
    const bool control64Bit = controlIs64Bit(folders.source + kControlFile);
    // The control's registration may delete and rewrite its class key: the surrogate's values
    // are written once it has ended, so that they survive it.
    runRegistration(registrationFolder(folders, control64Bit));
    registerSurrogate(control64Bit);
}

}  // namespace kaydet
