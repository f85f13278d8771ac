#pragma once
// One window program per program folder: the window holds the lock file "Kestrova.kilit" of its
// folder for its whole life, so that a second window cannot write the tables back over the
// first one's changes. kestrova-aktar does not take it (a run has its own lock). The system
// lets go of the lock of a window that died.

#include <optional>
#include <string>

#include "program/ProgramContext.h"
#include "support/FileLock.h"

namespace kestrova {

inline constexpr std::string_view kPencereKilidi = "Kestrova.kilit";

// The window lock of the program folder, or none when another window holds it. Throws Error
// when the lock file cannot be opened or created.
std::optional<FileLock> takeWindowLock(const ProgramContext& context);

// What the second window says before it ends; it names the program folder.
std::string pencereAcikMesaji(const ProgramContext& context);

}  // namespace kestrova
