#pragma once
// The three selection commands of the personnel grids' context menu, over the Secim column of a
// table: every row ticked, every row cleared, or every row turned over. The current row is the
// same afterwards and the grid repaints once.

#include <functional>

#include "data/MemTable.h"

namespace kestrova {

enum class SelectionRule {
    TumunuSec,       // "Tümünü Seç": 1
    TumunuKaldir,    // "Tümünü Kaldır": 0
    DigerleriniSec,  // "Diğerlerini Seç": (old + 1) mod 2, a blank reading 0
};

// `applies`, when given, picks the rows the command works on (those a search shows); the others
// keep their ticks.
void applySelection(MemTable& table, SelectionRule rule,
                    const std::function<bool(int row)>& applies = {});

}  // namespace kestrova
