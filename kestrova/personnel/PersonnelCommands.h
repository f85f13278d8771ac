#pragma once
// The personnel list on the PC and the moving of users with their fingerprint templates between
// the PC and a terminal. The commands that talk to a terminal take a connected component; the
// terminal is locked only while it is read or written and always released afterwards.
// Folder personnel/: core, above device/; no Qt. Its windows are in forms/.

#include <optional>
#include <string>
#include <vector>

#include "device/DeviceControl.h"
#include "program/ProgramContext.h"
#include "program/Ui.h"

namespace kestrova {

inline constexpr const char* kSilinecekKayitYok = "Silinecek kayıt yok.";

// The personnel table file of the program folder.
std::string personelPath(const ProgramContext& context);

// "Değişiklikleri Diske Kaydet": a row being typed is posted, then the list is saved. Throws
// Error when the list could not be loaded at start, or when the file cannot be written.
void savePersonnel(ProgramContext& context, Ui& ui);

// Throws Error when start-up left the personnel table closed: the window's commands say so.
void requirePersonnelLoaded(const ProgramContext& context);

// What the personnel window says above its list when the list is not what the file holds:
// not loaded at all (why the list is empty), or read only in part and not saved; none when the
// list was loaded whole.
std::optional<std::string> personnelListNote(const ProgramContext& context);

// The listing of the users-on-device dialog: PersonelTampon gets one ticked row per enrolment
// on the terminal, in the terminal's order.
// Shows its progress; a cancel ends it with an Error (the dialog is then not opened).
void listUsersOnDevice(DeviceControl& cc, std::int32_t m, MemTable& tampon, Ui& ui);

inline constexpr const char* kParmakIzleriAliniyor = "Parmak izleri alınıyor";
inline constexpr const char* kParmakIzleriYaziliyor = "Parmak izi dosyaları yazılıyor";
inline constexpr const char* kParmakIzleriGonderiliyor = "Parmak izleri gönderiliyor";
inline constexpr const char* kKullanicilarOkunuyor = "Cihazdaki kullanıcılar okunuyor";

// One enrolment: person and backup (finger slot) number.
struct Enrolment {
    std::int32_t person = 0;
    std::int32_t backup = 0;
};

struct CopyOutcome {
    int copied = 0;
    std::int64_t cancelledAt = -1;   // enrolments handled when the operator cancelled; -1 none
    std::vector<Enrolment> notRead;  // the terminal gave no template: nothing stored for them
};

// "Seçilenleri Bilgisayara Kopyala": every ticked row of PersonelTampon is read from the
// terminal (with progress; a cancel stops after the enrolment in hand), then the templates are
// written to their template files in one durable batch, and only then are the persons' rows of
// PersonelTable updated (the first row of that number) or added and the list saved. What was
// read before a cancel is copied, as if the terminal held only that. An enrolment that cannot
// be read is left out. When the copy would empty a card number or password that the PC has
// (the terminal gives 0), it asks once, naming how many persons, with "Hayır" (keep the PC's
// values) as the default. One message at the end says what was copied and kept. The message
// and an error of the terminal name the device of the current device-table row (the one
// chosen).
CopyOutcome copyUsersFromDevice(ProgramContext& context, DeviceControl& cc, std::int32_t m, Ui& ui);

struct SendOutcome {
    int written = 0;
    std::vector<Enrolment> refused;          // the terminal did not accept them
    std::vector<std::int32_t> withoutFiles;  // ticked persons without any template file
    bool cancelled = false;                  // stopped by the operator before an enrolment
};

// "Cihazlara Gönder", after the device was chosen and connected: every template file (backup
// numbers 0 to 9) of every ticked person, persons in table order, is written to the terminal;
// the terminal is released and disconnected, and a message tells what was written and what
// was refused (a few, counting the rest); the message and an error of the terminal name the
// device of the current device-table row. Every refused enrolment, with its device, goes into
// Aktarim.log.
SendOutcome sendUsersToDevice(ProgramContext& context, DeviceControl& cc, std::int32_t m, Ui& ui);

inline constexpr int kMaxSentBackup = 9;

}  // namespace kestrova
