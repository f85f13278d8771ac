/*
 * Builds the three shared tables with their fixed columns, in the order that becomes each column's
 * index; the two personnel tables match only in their first five columns, so requireSameColumns
 * refuses to pass rows between them.
 */
#include "data/DataUnit.h"

namespace kestrova {
namespace {

ColumnDef integer(const char* name) {
    return {name, ColumnKind::Integer, 0};
}
// The value still travels as a signed 32-bit number; only asText turns it unsigned, so a stored -1
// reads as 4294967295.
ColumnDef unsigned32(const char* name) {
    return {name, ColumnKind::Unsigned32, 0};
}
ColumnDef smallInteger(const char* name) {
    return {name, ColumnKind::SmallInteger, 0};
}
ColumnDef text(const char* name, int width) {
    return {name, ColumnKind::Text, width};
}

}  // namespace

TDataModul::TDataModul()
    : CihazTable(
          "CihazTable",
          {integer("CihazNo"), text("CihazAdi", 30), integer("MakineNo"),
           smallInteger("BaglantiTipi"), text("IPAdres", 20), text("Parola", 10), integer("Port"),
           smallInteger("Isaret"), smallInteger("Durum"), text("Aciklama", 30),
           integer("TransferDurumu"), smallInteger("ComportNo"), smallInteger("GCTip")}),
      PersonelTable("PersonelTable", {integer("PersonelNo"), unsigned32("KartNo"), integer("Yetki"),
                                      integer("Sifre"), integer("IzinDurum"), integer("Secim")}),
      PersonelTampon(
          "PersonelTampon",
          {integer("PersonelNo"), unsigned32("KartNo"), integer("Yetki"), integer("Sifre"),
           integer("IzinDurum"), text("Backup", 30), integer("BackupInt"), integer("Secim")}) {}

}  // namespace kestrova
