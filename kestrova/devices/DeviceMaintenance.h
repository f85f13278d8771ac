#pragma once
// The two commands that change the data held on the terminal of the current device row: clear
// every privilege, and erase the attendance log. Both ask first. Once the terminal is locked it
// is always released and disconnected, an error included.

#include "data/MemTable.h"
#include "device/DeviceControl.h"
#include "program/ProgramContext.h"
#include "program/Ui.h"

namespace kestrova {

inline constexpr const char* kYetkiSilSorusu =
    "Cihaza giriş yetkisi olan tüm personelin yetkileri kaldırılacaktır. Yetkileri kaldırmak "
    "istediğinizden emin misiniz?";
// Two lines joined by a lone carriage return; the first ends with a space.
inline constexpr const char* kYedekSilSorusu =
    "Silme işlemini yapmadan önce cihazdaki tüm kayıtların bilgisayara aktarıldığından emin "
    "olun. \rBu işlem sonucunda cihazdaki hareket kayıtları geri dönülemez şekilde "
    "silinecektir. Cihazdaki tüm hareket kayıtlarını silmek istediğinize emin misiniz?";
inline constexpr const char* kSilmeTamamlandi = "Silme işlemi tamamlandı.";

// "Cihaz Şifre Sil": every enrolment on the terminal gets privilege 0, after a question whose
// default answer is "Hayır"; a message names the device and says how many were changed.
// Returns the number of enrolments changed. The question, the messages and the errors name the
// device.
int CihazSifreSil(DeviceControl& cc, MemTable& cihazTable, Ui& ui);
// What "Cihaz Şifre Sil" says when it is done.
std::string yetkilerKaldirildiMesaji(const std::string& device, int changed);

// Put before the question when the terminal holds records not yet transferred; N is the count.
std::string aktarilmamisKayitUyarisi(std::int32_t unread);
inline constexpr const char* kSayiBilinmiyorUyarisi =
    "Cihaz, bilgisayara aktarılmamış kayıtlarının sayısını bildirmedi; aktarılmamış kayıtlar "
    "olabilir. ";

// "Yedekleri Sil": the terminal's attendance log of the current device row is erased. The
// terminal is asked first how many records are not transferred yet; when any are (or it cannot
// say), the question says so; its default answer is always "Hayır". It holds the program
// folder's transfer lock, and it is refused while a transfer runs or the device has a transfer
// that was cut off and not finished (its records may be in no file but the terminal's log).
// The question, the messages and the errors name the device.
void YedekleriSil(ProgramContext& context, DeviceControl& cc, Ui& ui);

// The refusal of "Yedekleri Sil" for a device with an unfinished transfer, naming it.
std::string yarimAktarimVarMesaji(const std::string& deviceName);
// What the window says at start when transfers are unfinished, naming their devices; empty when
// there are none.
std::string yarimAktarimlarMesaji(const ProgramContext& context);

}  // namespace kestrova
