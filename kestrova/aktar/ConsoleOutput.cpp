/*
 * Writes UTF-8 text to a C stream and tells whether that stream is a terminal. On Windows both
 * functions rest on consoleOf, so isTerminal is true exactly where writeText converts to wide
 * characters.
 */
#include "aktar/ConsoleOutput.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>

#include <string>
#else
#include <unistd.h>
#endif

namespace kestrova {

#ifdef _WIN32
namespace {

// The console behind the stream, none for a file or a pipe.
HANDLE consoleOf(std::FILE* stream) {
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    DWORD mode = 0;
    // GetConsoleMode fails for a handle that is not a console, which is what tells a file or pipe
    // apart.
    if (handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode)) return nullptr;
    return handle;
}

}  // namespace

void writeText(std::FILE* stream, std::string_view utf8) {
    const HANDLE console = consoleOf(stream);
    if (!console) {
        std::fwrite(utf8.data(), 1, utf8.size(), stream);
        std::fflush(stream);
        return;
    }
    std::fflush(stream);  // nothing of the C library's buffer may come after this text
    // The first call only measures, the second converts. With the length passed explicitly no
    // terminating null is needed or counted: "ş" is 2 bytes and gives n = 1.
    const int n =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
    DWORD written = 0;
    WriteConsoleW(console, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
}

bool isTerminal(std::FILE* stream) {
    return consoleOf(stream) != nullptr;
}
#else
void writeText(std::FILE* stream, std::string_view utf8) {
    std::fwrite(utf8.data(), 1, utf8.size(), stream);
    std::fflush(stream);
}

bool isTerminal(std::FILE* stream) {
    return isatty(fileno(stream)) != 0;
}
#endif

}  // namespace kestrova
