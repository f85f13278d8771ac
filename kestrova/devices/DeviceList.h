#pragma once
// The commands that change the device list; every confirmed change is saved to Cihazlar.Dat at
// once.
// Folder devices/: core commands on the device list and one terminal, above device/; no Qt.
// Their windows are in forms/.

#include "program/ProgramContext.h"
#include "program/Ui.h"

namespace kestrova {

inline constexpr const char* kCihazSilSorusu = "Bu cihazı silmek istediğinizden emin misiniz?";
inline constexpr const char* kUyari = "UYARI";

// The device table file of the program folder.
std::string cihazlarPath(const ProgramContext& context);

// "Cihaz Ekle": a new row at the end, being inserted, with the values of a new device: type
// Ethernet, port 5005, number 1, name "Cihaz1", machine 1, ticked, entry/exit from the record.
void startNewDevice(ProgramContext& context);

// "Düzenle": the current row is edited (on an empty list a new, empty row is inserted).
void startEditDevice(ProgramContext& context);

// "Kaydet ve Kapat": the row is posted, then the device table saved (Error passes through).
void saveDevice(ProgramContext& context, Ui& ui);

// "İptal": the row gets its former values back; a new device disappears.
void cancelDevice(ProgramContext& context);

// "Sil": asks first (default "Hayır"); on Yes removes the current row and saves. Returns whether it
// deleted. Throws Error on an empty list (after the Yes) and when the file cannot be written.
bool deleteDevice(ProgramContext& context, Ui& ui);

// A tick of the "Seç" column changed: the row is posted and the device table saved.
void commitTickChange(ProgramContext& context, Ui& ui);

}  // namespace kestrova
