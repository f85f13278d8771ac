#pragma once
// What the personnel window and the users-on-device dialog share: the context menu with the
// three selection commands, built on a grid over a table with a Secim column.

#include <QTableView>

#include <functional>

#include "data/MemTable.h"
#include "program/Ui.h"

namespace kestrova {

// Gives the grid the context menu PopupMenu1: "Tümünü Seç", "Tümünü Kaldır", "Diğerlerini Seç",
// on every row, or with a search on the rows it shows.
// `require` runs before each command and throws the plain message of a table that cannot be
// used (it is shown through `ui`).
void addSelectionMenu(
    QTableView* grid, MemTable& table, Ui& ui, std::function<void()> require = [] {});

}  // namespace kestrova
