#pragma once
// What the personnel window's own edits follow: a new row's starting values, one row per
// Personel No, the question before a row is deleted, and closing with changes not saved.

#include <cstdint>
#include <string>

#include "data/MemTable.h"
#include "program/ProgramContext.h"

namespace kestrova {

inline constexpr const char* kKaydedilmemisDegisiklikler =
    "Personel listesinde kaydedilmemiş değişiklikler var. Kaydedilsin mi?\r"
    "Hayır: değişiklikler atılır, liste diskteki haline döner.";

// "+": a new row at the end, being inserted, with the values a person copied from a terminal
// starts with (Kart No 0, Şifre 0, "Kullanıcı", "İzinli", not ticked).
void startNewPerson(MemTable& personel);

// How a question names the current row: "Personel No 15 (Kart No 4455)", or "yeni satır" for
// a row without a Personel No.
std::string currentPersonName(const MemTable& personel);

// The question before the current row is deleted, naming it.
std::string deletePersonQuestion(const MemTable& personel);

// Throws Error naming the other row when a row other than `row` already has `personelNo`.
void requireUniquePersonelNo(const MemTable& personel, int row, std::int32_t personelNo);

// "Hayır" to saving on close: a row being typed is dropped and, when rows were changed, the list
// is read again from its file (emptied when there is none). Throws Error when the file cannot
// be read; the rows are then those of the file up to the bad line, as at start.
void discardPersonnelChanges(ProgramContext& context);

}  // namespace kestrova
