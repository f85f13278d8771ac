/*
 * Holds the rules for editing the personnel list in memory: what a new row starts with, how a row
 * is named to the user, when a number is a duplicate and how unsaved changes are dropped. The
 * delete question and the duplicate error share one naming helper, so a row reads the same in
 * both. Only the discard goes to the disk.
 */
#include "personnel/PersonnelEdits.h"

#include "data/TableFile.h"
#include "personnel/PersonnelCommands.h"
#include "support/Error.h"
#include "support/Files.h"

namespace kestrova {
namespace {

std::string nameOfRow(const MemTable& personel, int row) {
    const int no = personel.fieldIndex("PersonelNo");
    const int card = personel.fieldIndex("KartNo");
    if (personel.emptyAt(row, no)) return "yeni satır";
    std::string name = "Personel No " + std::to_string(personel.numberAt(row, no));
    // Card 0 means no card and is left out. The field is signed, so the cast shows a stored -1 as
    // 4294967295.
    if (!personel.emptyAt(row, card) && personel.numberAt(row, card) != 0)
        name += " (Kart No " +
                std::to_string(static_cast<std::uint32_t>(personel.numberAt(row, card))) + ")";
    return name;
}

}  // namespace

void startNewPerson(MemTable& personel) {
    personel.append({{personel.fieldIndex("KartNo"), 0},
                     {personel.fieldIndex("Yetki"), 0},
                     {personel.fieldIndex("Sifre"), 0},
                     {personel.fieldIndex("IzinDurum"), 1},
                     {personel.fieldIndex("Secim"), 0}});
}

std::string currentPersonName(const MemTable& personel) {
    const int row = personel.currentRow();
    // An index outside the visible rows is named like a row without a number, so nameOfRow is not
    // asked for it.
    if (row < 0 || row >= personel.visibleRowCount()) return "yeni satır";
    return nameOfRow(personel, row);
}

std::string deletePersonQuestion(const MemTable& personel) {
    const std::string name = currentPersonName(personel);
    // Must stay the same literal as in nameOfRow, or a blank row would get the "kaydı" wording.
    return (name == "yeni satır" ? std::string("Yeni satır") : name + " kaydı") + " silinsin mi?";
}

void requireUniquePersonelNo(const MemTable& personel, int row, std::int32_t personelNo) {
    const int no = personel.fieldIndex("PersonelNo");
    for (int r = 0; r < personel.rowCount(); ++r) {
        // The row itself is skipped so that it can keep its own number, and blank rows never
        // clash.
        if (r == row || personel.emptyAt(r, no) || personel.numberAt(r, no) != personelNo) continue;
        throw Error("Personel No " + std::to_string(personelNo) +
                    " listede zaten var: " + nameOfRow(personel, r) + ", " + std::to_string(r + 1) +
                    ". kayıt. Başka bir numara yazın.");
    }
}

void discardPersonnelChanges(ProgramContext& context) {
    MemTable& personel = context.DataModul.PersonelTable;
    if (!personel.isOpen()) return;
    if (personel.editing()) personel.cancel();
    // Tested after the cancel, so dropping only a half-typed row need not reload the file.
    if (!personel.unsavedChanges()) return;
    const std::string path = personelPath(context);
    personel.deleteAllRows();  // an empty file loads no rows
    if (fileExists(path))
        LoadTableFile(personel, path);
    else
        personel.markSaved();
}

}  // namespace kestrova
