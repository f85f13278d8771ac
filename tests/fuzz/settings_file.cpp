// Any text as Ayarlar.ini: reading never fails, and a write gives a text that reads back the
// written value and keeps the other keys' values.
#include <cstdint>
#include <string>

#include "program/SettingsFile.h"
#include "support/Cp1254.h"

using namespace kestrova;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text =
        cp1254ToUtf8(std::string_view(reinterpret_cast<const char*>(data), size));
    const std::string before = profileString(text, "Ayarlar", "GirisSTR", "1");
    const std::string after =
        withProfileString(text, "Ayarlar", "KayitDosyasi", "C:\\Kayıtlar\\Şube.txt");
    if (profileString(after, "Ayarlar", "KayitDosyasi", "") != "C:\\Kayıtlar\\Şube.txt")
        __builtin_trap();
    if (profileString(after, "Ayarlar", "GirisSTR", "1") != before) __builtin_trap();
    return 0;
}
