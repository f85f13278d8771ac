#pragma once
// What the application shell holds for the whole run: the program folder, the settings values
// and the data module with its tables.
// Folder program/: core, the base every command builds on (settings, start-up, the Ui seam);
// above support/ and data/; no Qt.

#include <memory>
#include <string>
#include <string_view>

#include "data/DataUnit.h"
#include "data/TablePreload.h"
#include "program/SettingsFile.h"
#include "program/Ui.h"

namespace kestrova {

// The window title: the maker, its telephone number and the version.
inline constexpr std::string_view kWindowTitle =
    "Kestrova Zaman Sistemleri - Tel: 0 (212) 000 00 00 - v2.1";

// Settings section and keys of Ayarlar.ini.
inline constexpr std::string_view kAyarlarSection = "Ayarlar";
inline constexpr std::string_view kKayitDosyasiKey = "KayitDosyasi";
inline constexpr std::string_view kAktarimdanSonraSilKey = "AktarimdanSonraSil";
inline constexpr std::string_view kGirisSTRKey = "GirisSTR";
inline constexpr std::string_view kCikisSTRKey = "CikisSTR";
// How many terminals a transfer reads at once: 1 to kEnCokAyniAnda.
inline constexpr std::string_view kAyniAndaCihazKey = "AyniAndaCihaz";
inline constexpr int kVarsayilanAyniAnda = 4;
inline constexpr int kEnCokAyniAnda = 32;

struct ProgramContext {
    explicit ProgramContext(std::string programFolder);

    // A path below the program folder; `relative` uses "/" between its parts.
    std::string path(std::string_view relative) const;

    // The folder of the program's files, ending in the path separator. Fixed at start.
    std::string ProgramFolder;
    // ProgramFolder + "Ayarlar.ini".
    SettingsFile Settings;
    // The attendance output file (KayitDosyasi); changed by the settings page.
    std::string OutputFilePath;
    // The entry and exit texts of an output line, at most 7 characters each.
    std::string EntryText = "1";
    std::string ExitText = "0";
    // AyniAndaCihaz: the terminals a transfer has in hand at once (a value that is not a whole
    // number from 1 to kEnCokAyniAnda gives the default).
    int AyniAndaCihaz = kVarsayilanAyniAnda;
    // The hidden flag AktarimdanSonraSil; nothing else reads it.
    bool KayitSil = true;
    // True while an attendance transfer runs; a second one is refused.
    bool TransferRunning = false;
    // The error that ended the start-up before every table was loaded (empty when none).
    std::string StartupError;

    TDataModul DataModul;
    // The table files as read beside the building of the windows (see Startup.h); start-up
    // takes their rows or reads the files itself, and lets them go.
    std::unique_ptr<TablePreload> CihazPreload, PersonelPreload;
};

// Writes Value under Key in Section of the settings file, but only when Section and Key are
// non-empty after removing leading and trailing spaces. Throws the settings-write error.
void KaydetSTR(const ProgramContext& context, std::string_view section, std::string_view key,
               std::string_view value);

// Saves a table to its file (SaveTableFile) and tells the operator when the original was kept
// aside first because the save drops columns that only the file had. Throws as SaveTableFile.
void saveTableFile(MemTable& table, const std::string& path, Ui& ui);

// A context for a transfer run on a thread of its own: the same program folder, settings and
// output file, and a copy of the device list (closed when the list is not loaded); the personnel
// lists stay closed.
std::unique_ptr<ProgramContext> copyForRun(const ProgramContext& context);

// Throws the plain message of a device list that start-up could not load (the table is closed).
void requireDevicesLoaded(const ProgramContext& context);

// As KaydetSTR with a whole number written as its decimal text.
void KaydetInt(const ProgramContext& context, std::string_view section, std::string_view key,
               std::int32_t value);

}  // namespace kestrova
