/*
 * Walks a table from its first row to its last and rewrites the Secim tick of each row the filter
 * lets through, with one edit and post per row.
 */
#include "personnel/Selection.h"

namespace kestrova {

void applySelection(MemTable& table, SelectionRule rule,
                    const std::function<bool(int row)>& applies) {
    const int secim = table.fieldIndex("Secim");
    RowWalk walk(table);
    for (table.first(); !table.eof(); table.next()) {
        // An empty function means no filter, so every row is changed.
        if (applies && !applies(table.currentRow())) continue;
        table.edit();
        switch (rule) {
            case SelectionRule::TumunuSec:
                table.setInteger(secim, 1);
                break;
            case SelectionRule::TumunuKaldir:
                table.setInteger(secim, 0);
                break;
            case SelectionRule::DigerleriniSec:
                table.setInteger(secim, (table.asInteger(secim) + 1) % 2);
                break;
        }
        table.post();
    }
}

}  // namespace kestrova
