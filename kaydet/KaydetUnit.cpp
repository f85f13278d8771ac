/*
 * Carries out the installation in one fixed sequence: find the folders, read the control's
 * bitness, copy the files, run regsvr32, write the surrogate values. The placement worked out from
 * folders and bitness goes to each later step, so that the copied files, the regsvr32 that runs
 * and the registry view agree. A step that fails throws Failure, which skips the steps after it;
 * what earlier steps copied or registered stays in place.
 */
#include "KaydetUnit.h"

#include <windows.h>

#include <cstdint>
#include <fstream>

namespace kaydet {
namespace {

const std::wstring kFailed = L"Cihaz denetim bileşeni kurulamadı: ";

// Windows' own text of an error code, in the system's language.
std::wstring systemText(DWORD error) {
    wchar_t* buffer = nullptr;
    // With ALLOCATE_BUFFER Windows allocates the text itself and stores its address through the
    // pointer, hence the cast and the LocalFree below. For a code without a text the buffer stays
    // null and n is 0, which leaves just the number.
    const DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text(buffer ? buffer : L"", n);
    LocalFree(buffer);
    // System texts end in a full stop and a line break; trimming them lets the number follow
    // directly, as in "Access is denied (hata 5)".
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ' ||
                             text.back() == L'.'))
        text.pop_back();
    return text + L" (hata " + std::to_wstring(error) + L")";
}

bool isFolder(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Creates the key under HKLM\Software\Classes when it is absent. The view flag decides whether the
// 32-bit or the 64-bit registry is written, whatever the bitness of Kaydet itself.
LONG setString(REGSAM view, const std::wstring& key, const wchar_t* name,
               const std::wstring& value) {
    HKEY handle;
    LONG status = RegCreateKeyExW(HKEY_LOCAL_MACHINE, (L"Software\\Classes\\" + key).c_str(), 0,
                                  nullptr, 0, KEY_WRITE | view, nullptr, &handle, nullptr);
    if (status != ERROR_SUCCESS) return status;
    // The size is in bytes and counts the terminating null, as REG_SZ requires: an empty value is
    // stored as 2 bytes.
    status = RegSetValueExW(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                            static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(handle);
    return status;
}

}  // namespace

Folders findFolders() {
    Folders folders;
    wchar_t buffer[MAX_PATH + 1];
    const DWORD length = GetModuleFileNameW(nullptr, buffer, MAX_PATH + 1);
    std::wstring exe(buffer, length);
    folders.source = exe.substr(0, exe.find_last_of(L'\\') + 1);

    const UINT systemLength = GetSystemDirectoryW(buffer, MAX_PATH + 1);
    // For a buffer that is too small the call returns the size it needs, so a length above
    // MAX_PATH means that no usable path was written.
    if (systemLength == 0 || systemLength > MAX_PATH)
        throw Failure{Failure::CopyFailed, kFailed + L"Windows sistem klasörünü bildirmedi: " +
                                               systemText(GetLastError())};
    folders.system = std::wstring(buffer, systemLength);

    // Found at run time: 32-bit Windows has no such function.
    using GetWow64Folder = UINT(WINAPI*)(LPWSTR, UINT);
    const auto getWow64Folder = reinterpret_cast<GetWow64Folder>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetSystemWow64DirectoryW")));
    if (getWow64Folder) {
        const UINT n = getWow64Folder(buffer, MAX_PATH + 1);
        // When the call gives 0, a length that does not fit or a path that is no folder,
        // system32Bit stays empty, and placeComponent takes that as 32-bit Windows.
        if (n >= 1 && n <= MAX_PATH && isFolder(std::wstring(buffer, n)))
            folders.system32Bit = std::wstring(buffer, n);
    }
    return folders;
}

void copyComponentFiles(const std::wstring& source, const ComponentPlacement& placement) {
    for (const wchar_t* file : kComponentFiles) {
        const std::wstring from = source + file;
        const std::wstring to = placement.folder + file;
        // Tested ahead of the copy so that an absent source gets its own exit code instead of
        // CopyFailed.
        if (GetFileAttributesW(from.c_str()) == INVALID_FILE_ATTRIBUTES)
            throw Failure{Failure::MissingFile,
                          kFailed + L"'" + file + L"' Kaydet'in klasöründe yok (" + from + L")."};
        if (CopyFileW(from.c_str(), to.c_str(), FALSE)) continue;
        // Read at once, because building the message below makes further calls that could change
        // the last error.
        const DWORD error = GetLastError();
        if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
            error == ERROR_USER_MAPPED_FILE)
            throw Failure{Failure::CopyFailed,
                          kFailed + L"'" + to + L"' kullanımda: çalışan bir program (Kestrova " +
                              L"ya da COM vekil süreci dllhost.exe) tutuyor. Kestrova'yı kapatın " +
                              L"(gerekirse bilgisayarı yeniden başlatın) ve Kaydet'i yeniden " +
                              L"çalıştırın."};
        throw Failure{Failure::CopyFailed, kFailed + L"'" + file + L"' '" + placement.folder +
                                               L"' klasörüne kopyalanamadı: " + systemText(error)};
    }
}

// Follows the PE layout: the 64-byte DOS header starts with "MZ" and holds the PE header's offset
// at 0x3C; there come "PE", two zero bytes and the machine type. An unreadable or malformed file
// gives false and so counts as 32-bit; if it is missing, copyComponentFiles reports it.
bool controlIs64Bit(const std::wstring& controlPath) {
    std::ifstream file(controlPath.c_str(), std::ios::binary);
    char header[0x40] = {};
    if (!file.read(header, sizeof header) || header[0] != 'M' || header[1] != 'Z') return false;
    std::uint32_t peOffset = 0;
    // The offset is little-endian: bytes F8 00 00 00 give 0xF8. Without the unsigned char cast, a
    // byte of 0x80 or more would be sign-extended and spoil the higher bits.
    for (int i = 0; i < 4; ++i)
        peOffset |= static_cast<std::uint32_t>(static_cast<unsigned char>(header[0x3C + i]))
                    << (8 * i);
    char pe[6] = {};
    file.seekg(peOffset);
    if (!file.read(pe, sizeof pe) || pe[0] != 'P' || pe[1] != 'E' || pe[2] || pe[3]) return false;
    const unsigned machine = static_cast<unsigned char>(pe[4]) | static_cast<unsigned char>(pe[5])
                                                                     << 8;
    // The machine types of x64 and ARM64; the file bytes 64 86 give 0x8664.
    return machine == 0x8664 || machine == 0xAA64;
}

void registerSurrogate(const ComponentPlacement& placement) {
    const REGSAM view = placement.view == RegistryView::Bits64 ? KEY_WOW64_64KEY : KEY_WOW64_32KEY;
    const std::wstring classKey = std::wstring(L"CLSID\\") + kControlClassId;
    const std::wstring appKey = std::wstring(L"AppID\\") + kControlClassId;
    LONG status = setString(view, classKey, L"AppID", kControlClassId);
    // Written only if the class key's AppID value succeeded, so status keeps the first error. Both
    // keys use the same identifier, which is how COM gets from the class to its surrogate setting.
    if (status == ERROR_SUCCESS) status = setString(view, appKey, L"DllSurrogate", L"");
    if (status != ERROR_SUCCESS)
        throw Failure{Failure::SurrogateNotWritten,
                      kFailed + L"COM vekil süreci kaydı yazılamadı (HKLM\\Software\\Classes\\" +
                          appKey + L"): " + systemText(static_cast<DWORD>(status))};
}

void runRegistration(const ComponentPlacement& placement) {
    const std::wstring program = placement.folder + L"regsvr32.exe";
    // Both paths are quoted because folders may contain spaces. The string is not const, since
    // CreateProcessW may write into the command line it is given.
    std::wstring commandLine =
        L"\"" + program + L"\" /s \"" + placement.folder + kControlFile + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        placement.folder.c_str(), &startup, &process))
        throw Failure{
            Failure::RegistrationNotStarted,
            kFailed + L"regsvr32 başlatılamadı (" + program + L"): " + systemText(GetLastError())};
    // Only the process handle is needed from here on, for the wait and the exit code.
    CloseHandle(process.hThread);
    // Until regsvr32 ends, Kaydet's own window keeps painting.
    while (MsgWaitForMultipleObjects(1, &process.hProcess, FALSE, INFINITE, QS_ALLINPUT) ==
           WAIT_OBJECT_0 + 1) {
        // A result of WAIT_OBJECT_0 + 1 means window messages, not the end of regsvr32. The queue
        // is emptied each time, because the wait does not wake again for messages it has already
        // seen there.
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    DWORD exitCode = 1;
    const BOOL known = GetExitCodeProcess(process.hProcess, &exitCode);
    CloseHandle(process.hProcess);
    if (!known)
        throw Failure{Failure::RegistrationFailed,
                      kFailed + L"regsvr32'nin sonucu okunamadı: " + systemText(GetLastError())};
    if (exitCode != 0)
        throw Failure{Failure::RegistrationFailed, kFailed + L"'" + placement.folder +
                                                       kControlFile + L"' kaydedilemedi: " +
                                                       regsvr32Failure(exitCode) + L"."};
}

void install() {
    const Folders folders = findFolders();
    // Read from the source copy, since the bitness decides which folder the files go to.
    const bool control64Bit = controlIs64Bit(folders.source + kControlFile);
    const ComponentPlacement placement =
        placeComponent(folders.system, folders.system32Bit, control64Bit);
    copyComponentFiles(folders.source, placement);
    // The control's registration may delete and rewrite its class key: the surrogate's values
    // are written once it has ended, so that they survive it.
    runRegistration(placement);
    registerSurrogate(placement);
}

}  // namespace kaydet
