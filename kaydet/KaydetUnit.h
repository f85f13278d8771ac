#pragma once
// Kaydet: installs the vendor's device-control component on this PC. It copies the control and
// its DLLs from its own folder into the system folder where code of the control's bitness looks
// for them (SysWOW64 for the 32-bit control on 64-bit Windows), registers the control with that
// folder's regsvr32, silently, and lets the 64-bit program reach the 32-bit control through the
// COM surrogate. It stops at the first failure, which it names in Turkish. Its manifest asks for
// administrator rights: the system folders and HKLM need them.

#include <string>

#include "ComponentPlacement.h"

namespace kaydet {

// The component files, copied in this order.
inline const wchar_t* const kComponentFiles[] = {L"SBPCCOMM.DLL", L"sbxpc.ocx", L"SBXPCDLL.dll",
                                                 L"GEN_FONT.dll"};
inline constexpr const wchar_t* kControlFile = L"sbxpc.ocx";
inline constexpr const wchar_t* kControlClassId = L"{2894E36D-6941-48E0-ABF9-0D38241884FB}";

// The failure that ended the job: its text, and Kaydet's exit code for it (the installer reads
// the code when Kaydet runs silently).
struct Failure {
    enum Code {
        MissingFile = 1,
        CopyFailed = 2,
        RegistrationNotStarted = 3,
        RegistrationFailed = 4,
        SurrogateNotWritten = 5
    };
    Code code;
    std::wstring text;
};

struct Folders {
    std::wstring source;       // Kaydet's own folder, ending in "\"
    std::wstring system;       // the system folder
    std::wstring system32Bit;  // the 32-bit system folder of 64-bit Windows; empty elsewhere
};

// Throws Failure when Windows does not name the system folder.
Folders findFolders();

// True when the control beside Kaydet is a 64-bit DLL (its PE header says so); the vendor's
// control is 32-bit.
bool controlIs64Bit(const std::wstring& controlPath);

// Copies the four files in order into the placement's folder, replacing files already there.
// Throws Failure at the first file that is missing or cannot be copied (one held by a running
// program, such as the COM surrogate on an upgrade, is said as such).
void copyComponentFiles(const std::wstring& source, const ComponentPlacement& placement);

// Runs the placement folder's own regsvr32.exe with /s on the copied control and waits for it.
// Throws Failure when it cannot be started or its exit code is not 0.
void runRegistration(const ComponentPlacement& placement);

// Registers the control's AppID with the default COM surrogate (an empty DllSurrogate, as
// Windows documents it) in the placement's registry view. Done after the registration, which
// may rewrite the class key. Throws Failure when a value cannot be written.
void registerSurrogate(const ComponentPlacement& placement);

// The whole job, in order; throws the first Failure.
void install();

}  // namespace kaydet
