#pragma once
// The command line as UTF-8 texts. On Windows it is read in UTF-16, so that a folder name with
// Turkish letters arrives whatever the ANSI code page.

#include <string>
#include <vector>

namespace kestrova {

// The program's name and its arguments; argc and argv are main's (not used on Windows).
std::vector<std::string> commandLineArguments(int argc, char** argv);

// A Windows command line that CommandLineToArgvW and the C runtime read back as exactly these
// texts: each one quoted when it is empty or has a blank or a quote, backslashes doubled only
// where a quote follows them. Used to start a program with CreateProcessW.
std::string quotedCommandLine(const std::vector<std::string>& arguments);

}  // namespace kestrova
