// kestrova-cihaz: the host process of one terminal in hand. The programs start it (see
// device/TerminalHost.h); an operator never does. It creates the device-control component once,
// in its own process (on Windows in-process, in the single-threaded apartment of its main
// thread, which a second thread feeds with the requests), and serves its calls over standard
// input and output until its input closes, or until the program that started it ends (on Linux
// by the parent-death signal, so the thread that starts a host keeps it until it is finished; on
// Windows by the program's job).
//
//   kestrova-cihaz --folder DIR
//
// Standard output carries only the protocol: whatever else would print there goes to standard
// error. On Windows it is a GUI-subsystem program without a window, so that no console opens.
// Exit status: 0 its input ended, 1 the control (or the pipes) could not be set up, 2 a usage
// error, 3 a malformed request.

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#else
#include <fcntl.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>

#include <csignal>
#endif

#include <cerrno>
#endif

#include <cstdio>
#include <string>
#include <vector>

#include "device/CreateDeviceControl.h"
#include "device/TerminalHostServer.h"
#include "support/CommandLine.h"
#include "support/Error.h"
#include "support/Files.h"
#include "support/LibrarySearch.h"

using namespace kestrova;

namespace {

#ifdef _WIN32

// The requests as a thread of their own reads them, so that this thread, the control's
// single-threaded apartment, handles its window messages while it waits for the next request,
// as a control container does (a control may post itself work or run timers).
class InputReader {
  public:
    InputReader() : ready_(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {
        if (!ready_)
            throw Error("olay nesnesi oluşturulamadı (hata " + std::to_string(GetLastError()) +
                        ")");
    }

    // Starts the thread that reads `input`; it holds the reader, and ends at the end of the
    // input or, waiting inside ReadFile, with the process.
    static std::shared_ptr<InputReader> start(HANDLE input) {
        auto reader = std::make_shared<InputReader>();
        std::thread([reader, input] { reader->run(input); }).detach();
        return reader;
    }
    InputReader(const InputReader&) = delete;
    InputReader& operator=(const InputReader&) = delete;

    // 1 to size bytes of the input; 0 at its end.
    std::size_t readSome(char* buffer, std::size_t size) {
        for (;;) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (!bytes_.empty()) {
                    const std::size_t n = std::min(size, bytes_.size());
                    std::memcpy(buffer, bytes_.data(), n);
                    bytes_.erase(0, n);
                    return n;
                }
                if (!failure_.empty()) throw Error(failure_);
                if (ended_) return 0;
            }
            MsgWaitForMultipleObjectsEx(1, &ready_, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
            MSG message;
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
        }
    }

  private:
    void run(HANDLE input) {
        for (;;) {
            char chunk[64 * 1024];
            DWORD got = 0;
            const bool read = ReadFile(input, chunk, sizeof chunk, &got, nullptr);
            const DWORD error = read ? 0 : GetLastError();
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (read && got > 0) {
                    bytes_.append(chunk, got);
                } else if (read || error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) {
                    ended_ = true;
                } else {
                    failure_ = "okunamadı (hata " + std::to_string(error) + ")";
                }
            }
            SetEvent(ready_);
            if (!read || got == 0) return;
        }
    }

    HANDLE ready_;  // set when bytes, the end or a failure arrived
    std::mutex mutex_;
    std::string bytes_;
    bool ended_ = false;
    std::string failure_;
};

// The protocol's streams on the handles the program gave; the standard output handle and the C
// runtime's descriptor 1 are pointed at standard error (or nowhere) afterwards.
HostStreams platformStreams() {
    const HANDLE self = GetCurrentProcess();
    HANDLE input = INVALID_HANDLE_VALUE, output = INVALID_HANDLE_VALUE;
    DuplicateHandle(self, GetStdHandle(STD_INPUT_HANDLE), self, &input, 0, FALSE,
                    DUPLICATE_SAME_ACCESS);
    DuplicateHandle(self, GetStdHandle(STD_OUTPUT_HANDLE), self, &output, 0, FALSE,
                    DUPLICATE_SAME_ACCESS);
    SetStdHandle(STD_OUTPUT_HANDLE, GetStdHandle(STD_ERROR_HANDLE));
    const int sink = _fileno(stderr) >= 0 && _get_osfhandle(_fileno(stderr)) >= 0
                         ? _dup(_fileno(stderr))
                         : _open("NUL", _O_WRONLY);
    if (sink >= 0) {
        _dup2(sink, 1);
        _close(sink);
    }
    HostStreams streams;
    streams.readSome = [reader = InputReader::start(input)](char* buffer, std::size_t size) {
        return reader->readSome(buffer, size);
    };
    streams.writeAll = [output](std::string_view bytes) {
        while (!bytes.empty()) {
            DWORD wrote = 0;
            if (!WriteFile(output, bytes.data(), static_cast<DWORD>(bytes.size()), &wrote, nullptr))
                throw Error("yazılamadı (hata " + std::to_string(GetLastError()) + ")");
            bytes.remove_prefix(wrote);
        }
    };
    return streams;
}

#else

HostStreams platformStreams() {
    const int output = ::fcntl(1, F_DUPFD_CLOEXEC, 3);
    if (output >= 0) ::dup2(2, 1);
    HostStreams streams;
    streams.readSome = [](char* buffer, std::size_t size) -> std::size_t {
        for (;;) {
            const ssize_t got = ::read(0, buffer, size);
            if (got >= 0) return static_cast<std::size_t>(got);
            if (errno != EINTR) throw Error("okunamadı: " + systemReason(errno));
        }
    };
    streams.writeAll = [output](std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t wrote = ::write(output, bytes.data(), bytes.size());
            if (wrote < 0 && errno == EINTR) continue;
            if (wrote <= 0) throw Error("yazılamadı: " + systemReason(errno));
            bytes.remove_prefix(static_cast<std::size_t>(wrote));
        }
    };
    return streams;
}

#endif

}  // namespace

int main(int argc, char** argv) {
#ifdef __linux__
    // Ends with the program that started it, even in the middle of a terminal call (on Windows
    // the program's job does this). A program gone before this line left the input closed.
    const pid_t parent = getppid();
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) return 1;
#endif
    restrictLibrarySearch();
    const std::vector<std::string> args = commandLineArguments(argc, argv);
    if (args.size() != 3 || args[1] != "--folder") {
        std::fprintf(stderr, "Kullanım: kestrova-cihaz --folder KLASÖR (programlar başlatır)\n");
        return 2;
    }
    const std::string folder = withTrailingSeparator(absolutePath(args[2], "."));
    HostStreams streams;
    try {
        streams = platformStreams();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kestrova-cihaz: %s\n", e.what());
        return 1;
    }
    return serveTerminalHost(
        [&folder] { return createDeviceControl(folder, ControlPlace::InProcess); }, streams);
}
