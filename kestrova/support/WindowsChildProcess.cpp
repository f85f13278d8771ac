// The child process on Windows. What it guarantees:
// - The program starts by CreateProcessW from its full path, given as the application name, so
//   it is never searched for on PATH or in the current folder; no shell runs. Its command line is
//   quotedCommandLine's (support/CommandLine.h): every argument arrives as it was.
// - The child inherits exactly three handles, named in PROC_THREAD_ATTRIBUTE_HANDLE_LIST: its
//   standard input and output (the child's ends of two pipes of this process) and standard error
//   (ours, or NUL when we have none). Any other inheritable handle of this process stays here,
//   even one another thread makes at the same moment.
// - Our ends are overlapped named-pipe handles, local clients only; every wait is bounded, and a
//   wait that runs out cancels its call before it returns.
// - It runs without a console window of its own (CREATE_NO_WINDOW).
// - finish() and kill() wait for the process to end and close its handle.
// - It starts suspended inside this process's job, which kills it when this process ends, however
//   it ends (a kill from the task manager included), so that a host in the middle of a terminal
//   call never outlives the program. Where the job cannot take it (a Windows that refuses a job
//   inside a job), it runs outside it and ends at its next read of the closed input instead.

#include <windows.h>

#include <atomic>
#include <filesystem>

#include "support/ChildProcess.h"
#include "support/CommandLine.h"
#include "support/Error.h"
#include "support/Files.h"
#include "support/Text.h"

namespace kestrova {
namespace {

void closeQuietly(void*& handle) noexcept {
    if (handle && handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    handle = nullptr;
}

std::string lastError(DWORD error) {
    wchar_t* text = nullptr;
    FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string out = text ? fromPath(std::filesystem::path(text)) : std::string();
    LocalFree(text);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == '.'))
        out.pop_back();
    return format("%s (hata %lu)", out.c_str(), static_cast<unsigned long>(error));
}

// A pipe whose server end (ours) is overlapped and whose client end (the child's) is
// inheritable. `inbound`: we read, the child writes.
void makePipe(bool inbound, HANDLE& ours, HANDLE& theirs) {
    static std::atomic<unsigned> counter{0};
    const std::wstring name = L"\\\\.\\pipe\\kestrova-cihaz-" +
                              std::to_wstring(GetCurrentProcessId()) + L"-" +
                              std::to_wstring(counter++) + L"-" + std::to_wstring(GetTickCount64());
    ours = CreateNamedPipeW(
        name.c_str(),
        (inbound ? PIPE_ACCESS_INBOUND : PIPE_ACCESS_OUTBOUND) | FILE_FLAG_OVERLAPPED |
            FILE_FLAG_FIRST_PIPE_INSTANCE,
        PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 64 * 1024,
        64 * 1024, 0, nullptr);
    if (ours == INVALID_HANDLE_VALUE) {
        ours = nullptr;
        throw Error("kanal oluşturulamadı: " + lastError(GetLastError()));
    }
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    theirs = CreateFileW(name.c_str(), inbound ? GENERIC_WRITE : GENERIC_READ, 0, &inheritable,
                         OPEN_EXISTING, 0, nullptr);
    if (theirs == INVALID_HANDLE_VALUE) {
        theirs = nullptr;
        const DWORD error = GetLastError();
        CloseHandle(ours);
        ours = nullptr;
        throw Error("kanal açılamadı: " + lastError(error));
    }
}

// Waits for the overlapped call on `handle` within `limit`; a call still pending then is
// cancelled. Returns the bytes it moved, or none when it timed out; `error` is set when it failed.
bool finishCall(HANDLE handle, OVERLAPPED& call, std::chrono::milliseconds limit, DWORD& moved,
                DWORD& error) {
    error = 0;
    if (WaitForSingleObject(call.hEvent, static_cast<DWORD>(std::min<long long>(
                                             limit.count(), 0x7fffffff))) == WAIT_TIMEOUT) {
        CancelIoEx(handle, &call);
        if (GetOverlappedResult(handle, &call, &moved, TRUE)) return true;  // done meanwhile
        if (GetLastError() == ERROR_OPERATION_ABORTED) return false;
    } else if (GetOverlappedResult(handle, &call, &moved, FALSE)) {
        return true;
    }
    error = GetLastError();
    return true;
}

// The job of this process's children: kept open for the process's life, so that its end closes
// the job and the job kills them. None when it cannot be made.
HANDLE childrenJob() {
    static const HANDLE job = [] {
        HANDLE made = CreateJobObjectW(nullptr, nullptr);
        if (!made) return HANDLE{};
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        if (!SetInformationJobObject(made, JobObjectExtendedLimitInformation, &limits,
                                     sizeof limits)) {
            CloseHandle(made);
            return HANDLE{};
        }
        return made;
    }();
    return job;
}

bool pipeGone(DWORD error) {
    return error == ERROR_BROKEN_PIPE || error == ERROR_NO_DATA ||
           error == ERROR_PIPE_NOT_CONNECTED || error == ERROR_HANDLE_EOF;
}

}  // namespace

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments) {
    const std::wstring application = toPath(program).wstring();
    std::vector<std::string> all{program};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::wstring line = toPath(quotedCommandLine(all)).wstring();
    HANDLE childInput = nullptr, childOutput = nullptr, childError = nullptr;
    HANDLE input = nullptr, output = nullptr;
    LPPROC_THREAD_ATTRIBUTE_LIST attributes = nullptr;
    const auto cleanUp = [&] {
        for (HANDLE* h : {&childInput, &childOutput, &childError}) closeQuietly(*h);
        if (attributes) {
            DeleteProcThreadAttributeList(attributes);
            HeapFree(GetProcessHeap(), 0, attributes);
        }
    };
    try {
        makePipe(false, input, childInput);
        makePipe(true, output, childOutput);
        const HANDLE ownError = GetStdHandle(STD_ERROR_HANDLE);
        if (!ownError || ownError == INVALID_HANDLE_VALUE ||
            !DuplicateHandle(GetCurrentProcess(), ownError, GetCurrentProcess(), &childError, 0,
                             TRUE, DUPLICATE_SAME_ACCESS)) {
            SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
            childError = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     &inheritable, OPEN_EXISTING, 0, nullptr);
            if (childError == INVALID_HANDLE_VALUE) {
                childError = nullptr;
                throw Error("NUL açılamadı: " + lastError(GetLastError()));
            }
        }
        SIZE_T size = 0;
        InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        attributes =
            static_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(HeapAlloc(GetProcessHeap(), 0, size));
        if (!attributes || !InitializeProcThreadAttributeList(attributes, 1, 0, &size)) {
            if (attributes) HeapFree(GetProcessHeap(), 0, attributes);
            attributes = nullptr;
            throw Error(lastError(GetLastError()));
        }
        HANDLE inherited[] = {childInput, childOutput, childError};
        if (!UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                       sizeof inherited, nullptr, nullptr))
            throw Error(lastError(GetLastError()));
        STARTUPINFOEXW startup{};
        startup.StartupInfo.cb = sizeof startup;
        startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
        startup.StartupInfo.hStdInput = childInput;
        startup.StartupInfo.hStdOutput = childOutput;
        startup.StartupInfo.hStdError = childError;
        startup.lpAttributeList = attributes;
        PROCESS_INFORMATION started{};
        if (!CreateProcessW(application.c_str(), line.data(), nullptr, nullptr, TRUE,
                            EXTENDED_STARTUPINFO_PRESENT | CREATE_NO_WINDOW |
                                CREATE_UNICODE_ENVIRONMENT | CREATE_SUSPENDED,
                            nullptr, nullptr, &startup.StartupInfo, &started))
            throw Error(lastError(GetLastError()));
        // In the job before it runs a single instruction.
        if (const HANDLE job = childrenJob()) AssignProcessToJobObject(job, started.hProcess);
        if (ResumeThread(started.hThread) == static_cast<DWORD>(-1)) {
            const DWORD error = GetLastError();
            TerminateProcess(started.hProcess, 1);
            WaitForSingleObject(started.hProcess, INFINITE);
            CloseHandle(started.hThread);
            CloseHandle(started.hProcess);
            throw Error(lastError(error));
        }
        CloseHandle(started.hThread);
        process_ = started.hProcess;
        id_ = static_cast<long>(started.dwProcessId);
        event_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (!event_) {
            const DWORD error = GetLastError();
            TerminateProcess(process_, 1);
            WaitForSingleObject(process_, INFINITE);
            closeQuietly(process_);
            throw Error(lastError(error));
        }
    } catch (const Error& e) {
        cleanUp();
        closeQuietly(input);
        closeQuietly(output);
        throw Error(format("%s başlatılamadı: %s", program.c_str(), e.what()));
    }
    cleanUp();
    input_ = input;
    output_ = output;
}

ChildProcess::~ChildProcess() {
    finish(std::chrono::milliseconds(2000));
    closeQuietly(event_);
}

ChildProcess::Outcome ChildProcess::write(std::string_view bytes, std::chrono::milliseconds limit) {
    if (!input_) return Outcome::Ended;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!bytes.empty()) {
        OVERLAPPED call{};
        call.hEvent = event_;
        ResetEvent(event_);
        DWORD moved = 0, error = 0;
        if (!WriteFile(input_, bytes.data(), static_cast<DWORD>(bytes.size()), nullptr, &call)) {
            error = GetLastError();
            if (error != ERROR_IO_PENDING) {
                if (pipeGone(error)) return Outcome::Ended;
                throw Error("Alt sürece yazılamadı: " + lastError(error));
            }
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (!finishCall(input_, call, std::max(left, std::chrono::milliseconds(0)), moved, error))
            return Outcome::TimedOut;
        if (error != 0) {
            if (pipeGone(error)) return Outcome::Ended;
            throw Error("Alt sürece yazılamadı: " + lastError(error));
        }
        bytes.remove_prefix(moved);
    }
    return Outcome::Done;
}

ChildProcess::Outcome ChildProcess::read(char* buffer, std::size_t size, std::size_t& got,
                                         std::chrono::milliseconds limit) {
    got = 0;
    if (!output_) return Outcome::Ended;
    OVERLAPPED call{};
    call.hEvent = event_;
    ResetEvent(event_);
    DWORD moved = 0, error = 0;
    if (!ReadFile(output_, buffer, static_cast<DWORD>(size), nullptr, &call)) {
        error = GetLastError();
        if (error != ERROR_IO_PENDING) {
            if (pipeGone(error)) return Outcome::Ended;
            throw Error("Alt süreçten okunamadı: " + lastError(error));
        }
    }
    if (!finishCall(output_, call, limit, moved, error)) return Outcome::TimedOut;
    if (error != 0) {
        if (pipeGone(error)) return Outcome::Ended;
        throw Error("Alt süreçten okunamadı: " + lastError(error));
    }
    if (moved == 0) return Outcome::Ended;
    got = moved;
    return Outcome::Done;
}

void ChildProcess::reap(bool block) noexcept {
    if (reaped_ || !process_) return;
    if (WaitForSingleObject(process_, block ? INFINITE : 0) != WAIT_OBJECT_0) return;
    DWORD code = 0;
    if (GetExitCodeProcess(process_, &code))
        exitDescription_ = format("çıkış kodu %lu", static_cast<unsigned long>(code));
    closeQuietly(process_);
    reaped_ = true;
}

void ChildProcess::closeInput() noexcept {
    closeQuietly(input_);
}

void ChildProcess::finish(std::chrono::milliseconds grace) noexcept {
    closeInput();
    if (!reaped_ && process_)
        WaitForSingleObject(process_,
                            static_cast<DWORD>(std::min<long long>(grace.count(), 0x7fffffff)));
    reap(false);
    kill();
}

void ChildProcess::kill() noexcept {
    closeQuietly(input_);
    closeQuietly(output_);
    if (!reaped_ && process_) {
        TerminateProcess(process_, 1);
        reap(true);
    }
}

}  // namespace kestrova
