#pragma once
// The data module: the three memory tables that every window and command shares for the run.
// Folder data/: core, above support/; no Qt.

#include "data/MemTable.h"

namespace kestrova {

class TDataModul {
  public:
    TDataModul();

    // The device list, one row per terminal; stored in "Cihazlar.Dat".
    MemTable CihazTable;
    // The personnel list on the PC; stored in "Data/Personel.PDT".
    MemTable PersonelTable;
    // The users listed from one terminal, one row per enrolment; never stored.
    MemTable PersonelTampon;
};

}  // namespace kestrova
