#pragma once
// Kaydet: installs the vendor's device-control component on this PC. It copies the control and
// its DLLs from its own folder into the Windows system folders, lets the 64-bit program reach
// the 32-bit control through the COM surrogate, and runs the system's regsvr32 on the copied
// control. It asks nothing and reports nothing itself; regsvr32 shows its own message. Its
// manifest asks for administrator rights: the system folders and HKLM need them.

#include <string>
#include <vector>

namespace kaydet {

// The component files, copied in this order.
inline const wchar_t* const kComponentFiles[] = {L"SBPCCOMM.DLL", L"sbxpc.ocx", L"SBXPCDLL.dll",
                                                 L"GEN_FONT.dll"};
inline constexpr const wchar_t* kControlFile = L"sbxpc.ocx";
inline constexpr const wchar_t* kControlClassId = L"{2894E36D-6941-48E0-ABF9-0D38241884FB}";

struct Folders {
    std::wstring source;       // the installer's own folder, ending in "\"
    std::wstring system;       // the system folder
    std::wstring system32Bit;  // the 32-bit system folder of 64-bit Windows; empty elsewhere
};

Folders findFolders();

// Copies the four files into the system folder and, when there is one, the 32-bit system folder,
// replacing files already there. Each copy stands alone; a failed one is passed over.
void copyComponentFiles(const Folders& folders);

// True when the control beside the installer is a 64-bit DLL (its PE header says so); the
// vendor's control is 32-bit.
bool controlIs64Bit(const std::wstring& controlPath);

// The folder where the control is registered from: the 32-bit system folder for a 32-bit
// control on 64-bit Windows, else the system folder.
std::wstring registrationFolder(const Folders& folders, bool control64Bit);

// Registers the control's AppID with the default COM surrogate (an empty DllSurrogate, as
// Windows documents it), in the registry view of the control's bitness, so that a program of the
// other bitness can create it out of process. Done after the registration, which may rewrite
// the class key.
void registerSurrogate(bool control64Bit);

// Runs that folder's own regsvr32.exe, by its full path, on the full path of the copied
// control, shown normally, and waits until it has ended. False when it could not be started.
bool runRegistration(const std::wstring& folder);

// The whole job, in order.
void install();

}  // namespace kaydet
