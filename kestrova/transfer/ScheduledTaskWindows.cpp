// The Task Scheduler of the current user, through its COM interface (ITaskService). Tasks are
// registered from XML as the operator, without administrator rights: with the account's
// password (kept by the Task Scheduler, never by us) they run whether or not the operator is
// logged on; with the interactive token only in the operator's session.
#define SECURITY_WIN32
#include <windows.h>
// after windows.h
#include <security.h>
#include <taskschd.h>

#include <cstdio>

#include "support/Error.h"
#include "transfer/ScheduledTask.h"

namespace kestrova {
namespace {

// The first call only measures, the second fills a string of exactly that size. The length is
// passed, so no terminator is counted; for empty input both calls return 0 and the result is
// empty.
std::wstring wide(std::string_view utf8) {
    const int n =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

std::string narrow(const wchar_t* text, int length) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), n, nullptr, nullptr);
    return out;
}

// Throws, so callers free their BSTRs before calling it. The HRESULT is shown as in 0x80070005:
// ten characters and a terminator, within the 16 of code.
[[noreturn]] void fail(const char* what, HRESULT hr) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(hr));
    throw Error(std::string("Görev Zamanlayıcı: ") + what + " yapılamadı (" + code + ")");
}

// COM for this thread while the object lives (the program may have initialised it already).
struct ComScope {
    // S_FALSE, for a thread already in this mode, is a success that needs its own CoUninitialize;
    // RPC_E_CHANGED_MODE is a failure that must not be balanced by one. Declare this object before
    // any Ref: locals are destroyed in reverse order, and the interfaces must be released while
    // COM is still up.
    HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    ~ComScope() {
        if (SUCCEEDED(hr)) CoUninitialize();
    }
};

// Owns one COM reference and releases it when the scope ends, also when fail() throws. Copying
// adds no reference, so a Ref is passed by reference.
template <typename T>
struct Ref {
    T* p = nullptr;
    ~Ref() {
        if (p) p->Release();
    }
    // Hands out the inner pointer for a call's out parameter. What it held before is not released,
    // so the Ref must still be null.
    T** operator&() { return &p; }
    T* operator->() const { return p; }
};

// The root folder of the connected Task Scheduler.
void rootFolder(Ref<ITaskService>& service, Ref<ITaskFolder>& folder) {
    HRESULT hr = CoCreateInstance(CLSID_TaskScheduler, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_ITaskService, reinterpret_cast<void**>(&service));
    if (FAILED(hr)) fail("bağlantı", hr);
    VARIANT empty;
    VariantInit(&empty);
    // Four empty variants mean the local computer and the current user's own token.
    hr = service->Connect(empty, empty, empty, empty);
    if (FAILED(hr)) fail("bağlantı", hr);
    BSTR root = SysAllocString(L"\\");
    hr = service->GetFolder(root, &folder);
    SysFreeString(root);
    if (FAILED(hr)) fail("görev klasörünü açma", hr);
}

}  // namespace

void registerScheduledTask(const std::string& name, const TaskDefinition& definition,
                           const SecretText& password) {
    ComScope com;
    Ref<ITaskService> service;
    Ref<ITaskFolder> folder;
    rootFolder(service, folder);
    BSTR taskName = SysAllocString(wide(name).c_str());
    BSTR taskXml = SysAllocString(wide(scheduledTaskXml(definition)).c_str());
    const bool withPassword = definition.logon == TaskLogon::Password;
    VARIANT user, secret;
    VariantInit(&user);
    VariantInit(&secret);
    // With the interactive token both variants stay VT_EMPTY, so neither account nor password is
    // passed.
    if (withPassword) {
        user.vt = VT_BSTR;
        user.bstrVal = SysAllocString(wide(definition.userId).c_str());
        secret.vt = VT_BSTR;
        std::wstring widePassword = wide(password.view());
        secret.bstrVal = SysAllocString(widePassword.c_str());
        // The string's destructor frees its memory without clearing it, so the password is
        // overwritten first.
        SecureZeroMemory(widePassword.data(), widePassword.size() * sizeof(wchar_t));
    }
    VARIANT empty;
    VariantInit(&empty);
    Ref<IRegisteredTask> task;
    // Creates the task or replaces one of the same name. The logon constant and the LogonType in
    // the XML both come from definition.logon and must keep agreeing.
    const HRESULT hr = folder->RegisterTask(
        taskName, taskXml, TASK_CREATE_OR_UPDATE, user, secret,
        withPassword ? TASK_LOGON_PASSWORD : TASK_LOGON_INTERACTIVE_TOKEN, empty, &task);
    SysFreeString(taskName);
    SysFreeString(taskXml);
    if (secret.bstrVal) SecureZeroMemory(secret.bstrVal, SysStringByteLen(secret.bstrVal));
    VariantClear(&user);
    VariantClear(&secret);
    if (hr == HRESULT_FROM_WIN32(ERROR_LOGON_FAILURE))
        throw Error("Görev Zamanlayıcı: Windows parolası yanlış; görev kaydedilmedi");
    if (FAILED(hr)) fail("görevi kaydetme", hr);
}

namespace {

// GetUserNameExW of secur32.dll, which is no DLL that Windows always takes from the system folder:
// loaded from there alone when first needed, never imported at start.
using GetUserNameEx = BOOLEAN(WINAPI*)(EXTENDED_NAME_FORMAT, LPWSTR, PULONG);

// The lambda runs once, even with several threads calling; a null result is kept too, so a failed
// load is not tried again. The library is never freed, which keeps the pointer valid.
GetUserNameEx userNameExCall() {
    static const GetUserNameEx call = [] {
        const HMODULE secur32 =
            LoadLibraryExW(L"secur32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        return secur32 ? reinterpret_cast<GetUserNameEx>(reinterpret_cast<void (*)()>(
                             GetProcAddress(secur32, "GetUserNameExW")))
                       : GetUserNameEx(nullptr);
    }();
    return call;
}

}  // namespace

std::string currentAccount() {
    wchar_t name[512];
    ULONG size = 512;
    const GetUserNameEx userNameEx = userNameExCall();
    if (!userNameEx || !userNameEx(NameSamCompatible, name, &size)) {
        DWORD shortSize = 512;
        if (!GetUserNameW(name, &shortSize))
            fail("kullanıcı adını okuma", HRESULT_FROM_WIN32(GetLastError()));
    }
    // Measured by the terminator because the two calls count differently: GetUserNameW includes it
    // in its size, GetUserNameExW does not.
    return narrow(name, lstrlenW(name));
}

void removeScheduledTask(const std::string& name) {
    ComScope com;
    Ref<ITaskService> service;
    Ref<ITaskFolder> folder;
    rootFolder(service, folder);
    BSTR taskName = SysAllocString(wide(name).c_str());
    const HRESULT hr = folder->DeleteTask(taskName, 0);
    SysFreeString(taskName);
    // A task that is already gone counts as removed, so removing twice is no error.
    if (FAILED(hr) && hr != HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)) fail("görevi silme", hr);
}

std::optional<std::string> readScheduledTask(const std::string& name) {
    ComScope com;
    Ref<ITaskService> service;
    Ref<ITaskFolder> folder;
    rootFolder(service, folder);
    BSTR taskName = SysAllocString(wide(name).c_str());
    Ref<IRegisteredTask> task;
    HRESULT hr = folder->GetTask(taskName, &task);
    SysFreeString(taskName);
    if (hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) || !task.p) return std::nullopt;
    if (FAILED(hr)) fail("görevi okuma", hr);
    BSTR xml = nullptr;
    hr = task->get_Xml(&xml);
    if (FAILED(hr) || !xml) fail("görevi okuma", hr);
    // SysStringLen counts the characters without the terminator. The text is copied out before the
    // BSTR, which is ours to free, goes.
    std::string text = narrow(xml, static_cast<int>(SysStringLen(xml)));
    SysFreeString(xml);
    return text;
}

}  // namespace kestrova
