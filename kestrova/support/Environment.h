#pragma once
// Environment variables as UTF-8 texts. On Windows they are read in UTF-16, as the command line
// is, so that a value with Turkish letters arrives whatever the ANSI code page.

#include <optional>
#include <string>

namespace kestrova {

// The variable's value; none when it is not set or empty.
std::optional<std::string> environmentVariable(const char* name);

}  // namespace kestrova
