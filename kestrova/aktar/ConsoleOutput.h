#pragma once
// kestrova-aktar's output: UTF-8 texts written to standard output or standard error. On
// Windows a console gets them through its wide-character call, so that Turkish letters show
// whatever its code page, which is left as it was; a file or a pipe gets the UTF-8 bytes.
// Folder aktar/: the program kestrova-aktar, on the core alone.

#include <cstdio>
#include <string_view>

namespace kestrova {

// Writes the text to the stream (stdout or stderr) and flushes it.
void writeText(std::FILE* stream, std::string_view utf8);

// True when the stream is a terminal (a console on Windows).
bool isTerminal(std::FILE* stream);

}  // namespace kestrova
