#pragma once
// What the personnel window and the users-on-device dialog share: the context menu with the
// three selection commands, built on a grid over a table with a Secim column.

#include <QTableView>

#include "data/MemTable.h"

namespace kestrova {

// Gives the grid the context menu PopupMenu1: "Tümünü Seç", "Tümünü Kaldır", "Diğerlerini Seç".
void addSelectionMenu(QTableView* grid, MemTable& table);

}  // namespace kestrova
