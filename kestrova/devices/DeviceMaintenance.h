#pragma once
// The two commands that change the data held on the terminal of the current device row: clear
// every privilege, and erase the attendance log. Both ask first. Once the terminal is locked it
// is always released and disconnected, an error included.

#include "data/MemTable.h"
#include "device/DeviceControl.h"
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
// default answer is "Hayır". Returns the number of enrolments changed.
int CihazSifreSil(DeviceControl& cc, MemTable& cihazTable, Ui& ui);

// Put before the question when the terminal holds records not yet transferred; N is the count.
std::string aktarilmamisKayitUyarisi(std::int32_t unread);
inline constexpr const char* kSayiBilinmiyorUyarisi =
    "Cihaz, bilgisayara aktarılmamış kayıtlarının sayısını bildirmedi; aktarılmamış kayıtlar "
    "olabilir. ";

// "Yedekleri Sil": the terminal's attendance log is erased. The terminal is asked first how
// many records are not transferred yet; when any are (or it cannot say), the question says so.
// The question's default answer is always "Hayır".
void YedekleriSil(DeviceControl& cc, MemTable& cihazTable, Ui& ui);

}  // namespace kestrova
