// kestrova-cihaz: the host process of one terminal in hand. The programs start it (see
// device/TerminalHost.h); an operator never does. It creates the device-control component once,
// in its own process (on Windows in-process, in the single-threaded apartment of its only
// thread), and serves its calls over standard input and output until its input closes.
//
//   kestrova-cihaz --folder DIR
//
// Standard output carries only the protocol: whatever else would print there goes to standard
// error. On Windows it is a GUI-subsystem program without a window, so that no console opens.
// Exit status: 0 its input ended, 1 the control could not be created, 2 a usage error, 3 a
// malformed request.

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>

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
    streams.readSome = [input](char* buffer, std::size_t size) -> std::size_t {
        // The control may have posted itself work during the last call (it lives in this
        // thread's apartment): it is done before waiting for the next request.
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        DWORD got = 0;
        if (ReadFile(input, buffer, static_cast<DWORD>(size), &got, nullptr)) return got;
        const DWORD error = GetLastError();
        if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return 0;
        throw Error("okunamadı (hata " + std::to_string(error) + ")");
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
    restrictLibrarySearch();
    const std::vector<std::string> args = commandLineArguments(argc, argv);
    if (args.size() != 3 || args[1] != "--folder") {
        std::fprintf(stderr, "Kullanım: kestrova-cihaz --folder KLASÖR (programlar başlatır)\n");
        return 2;
    }
    const std::string folder = withTrailingSeparator(absolutePath(args[2], "."));
    return serveTerminalHost(
        [&folder] { return createDeviceControl(folder, ControlPlace::InProcess); },
        platformStreams());
}
