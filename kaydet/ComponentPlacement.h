#pragma once
// Where the vendor's component goes, decided from the folders that Windows names and the
// control's bitness alone (no Windows calls, so that it is tested on any platform): 32-bit
// files where 32-bit code looks for them, in the registry view that 32-bit code reads.

#include <string>

namespace kaydet {

enum class RegistryView { Bits32, Bits64 };

struct ComponentPlacement {
    std::wstring folder;  // the system folder the files are copied into, ending in "\"
    RegistryView view;    // the registry view of the control's surrogate values
};

// systemFolder: GetSystemDirectory's answer. system32BitFolder: the 32-bit system folder of
// 64-bit Windows (SysWOW64), blank on 32-bit Windows. A 32-bit control goes into SysWOW64 on
// 64-bit Windows and into the system folder on 32-bit Windows, with the 32-bit view; a 64-bit
// control into the (64-bit) system folder, with the 64-bit view.
ComponentPlacement placeComponent(const std::wstring& systemFolder,
                                  const std::wstring& system32BitFolder, bool control64Bit);

// What regsvr32's exit code means, in Turkish; empty for 0 (registered).
std::wstring regsvr32Failure(unsigned long exitCode);

}  // namespace kaydet
