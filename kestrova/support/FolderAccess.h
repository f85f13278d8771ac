#pragma once
// Who besides the operator can change what runs from a folder. A program that the Task Scheduler
// starts with the operator's stored password runs as the operator whether or not anyone is
// logged on; another account that can replace it, or put a DLL beside it, would run its own code
// as the operator. So the program folder gets an access list of its own at install (the
// installing account, SYSTEM, Administrators; nothing inherited from above), and nothing is
// scheduled with a password from a folder that another account can write.
// Windows only: elsewhere nothing is checked (the lists are empty) and protection is refused.

#include <string>
#include <vector>

namespace kestrova {

// One account that can write a path: the path, the account ("BUILTIN\Users", or its SID when
// it has no name) and what it can do, in Turkish ("yazabilir", "sahibi").
struct OtherWriter {
    std::string path;
    std::string account;
    std::string what;
};

// The accounts other than the current one, SYSTEM, Administrators and TrustedInstaller that can
// write `path` (a folder: add, remove or rename what is in it; a file: change or replace it),
// change its access list, or own it. A missing path has none. Throws Error when the access list
// cannot be read.
std::vector<OtherWriter> otherWriters(const std::string& path);

// The same for a folder that programs run from and for every program (.exe, .dll) in it, and
// for a reparse point (a junction) in place of the folder.
std::vector<OtherWriter> otherWritersOfProgramFolder(const std::string& folder);

// Throws Error when another account can write `folder` or a program in it: what was refused
// (`refused`, a sentence), each path and account, and what to fix.
void requireOnlyOurs(const std::string& folder, const std::string& refused);

// Why an install folder was refused; the numbers are the installer's exit codes.
enum class FolderProtection {
    Protected = 0,
    ReparsePoint = 10,  // a junction or link in place of the folder
    OtherOwner = 11,    // an existing folder that another account owns
    NotAFolder = 12,    // a file of that name
    Failed = 13,        // the folder could not be made or its access list set
};

// Makes `folder` (and the folders above it when missing) or takes an existing one that the
// current account, SYSTEM or Administrators own, and gives it an explicit access list: full
// control for the current account, SYSTEM and Administrators, inherited by everything in it,
// nothing inherited from above. The checks and the change are made on one open handle, so the
// folder cannot be swapped in between. `why` says what was refused or failed.
FolderProtection protectProgramFolder(const std::string& folder, std::string& why);

}  // namespace kestrova
