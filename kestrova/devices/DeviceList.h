#pragma once
// The commands that change the device list; every confirmed change is saved to Cihazlar.Dat at
// once.
// Folder devices/: core commands on the device list and one terminal, above device/; no Qt.
// Their windows are in forms/.

#include <optional>
#include <vector>

#include "devices/DeviceEntryChecks.h"
#include "program/ProgramContext.h"
#include "program/Ui.h"

namespace kestrova {

inline constexpr const char* kCihazSilSorusu = "Bu cihazı silmek istediğinizden emin misiniz?";
inline constexpr const char* kUyari = "UYARI";

// The device table file of the program folder.
std::string cihazlarPath(const ProgramContext& context);

// "Cihaz Ekle": a new row at the end, being inserted, with the values of a new device: type
// Ethernet, port 5005, the next free device number n, name "Cihaz<n>", the next free machine
// number, ticked, entry/exit from the record.
void startNewDevice(ProgramContext& context);

// "Düzenle": the current row is edited (on an empty list a new, empty row is inserted).
void startEditDevice(ProgramContext& context);

// "Kaydet ve Kapat": checks the row, posts it, then saves the device table. A Parola that is not
// digits only throws Error with the row still being edited. When other devices share its number,
// machine number or address (keys equal to `before`, the row as stored, are not asked about
// again) the operator is asked first, default "Hayır": then false, the row still being edited.
// True once posted and saved; a failed save throws Error with the row posted.
bool saveDevice(ProgramContext& context, Ui& ui, const std::optional<DeviceKeys>& before = {});

// "İptal": the row gets its former values back; a new device disappears.
void cancelDevice(ProgramContext& context);

// The device row as the dialog found it, for an "İptal" after a save that posted the row and
// then failed: the row is in memory but not in the file.
struct DeviceRowBefore {
    std::int32_t recId = 0;
    bool isNew = false;
    std::vector<Cell> cells;  // an edited row's stored values
};
// Taken when the dialog opens, with the row being edited or inserted.
DeviceRowBefore rememberDeviceRow(const MemTable& cihazlar);
// "İptal" after such a failed save: the new device is removed, an edited one gets its former
// values; the rows are then those of the file again, so no later save writes the dropped row.
void undoUnsavedDevice(ProgramContext& context, const DeviceRowBefore& before);

// "Sil": asks first (default "Hayır"); on Yes removes the current row and saves. Returns whether it
// deleted. Throws Error on an empty list (after the Yes) and when the file cannot be written.
bool deleteDevice(ProgramContext& context, Ui& ui);

// A tick of the "Seç" column changed: the row is posted and the device table saved.
void commitTickChange(ProgramContext& context, Ui& ui);

}  // namespace kestrova
