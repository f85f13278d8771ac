#pragma once
// Where the programs load DLLs from. Windows would otherwise also search the current folder and
// every folder on PATH, where other accounts may put a DLL of a system name.

namespace kestrova {

// From here on, DLLs that are not named by a full path are loaded only from the system folder
// and the program's own folder (SetDefaultDllDirectories). Called first in every program;
// elsewhere than Windows it does nothing. DLLs that a program imports are loaded before it starts
// and are not affected: the programs import only system DLLs that Windows always takes from the
// system folder, and load any other one at run time.
void restrictLibrarySearch() noexcept;

}  // namespace kestrova
