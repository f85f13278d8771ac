#pragma once
// How a grid's columns take its width when the window grows or shrinks: the name column first
// gets the room to show its names whole, then every shown column shares what is left in
// proportion to its first width. With no room to spare the columns keep their first widths
// (the grid scrolls), or, for a grid whose columns fit its width, shrink in that proportion.

#include <QTableView>

namespace kestrova {

enum class WhenNarrow { Scroll, Shrink };

// `nameColumn`: the column whose texts are to show whole when there is room (-1: none). The
// widths the columns have now are their first widths; a column the operator resizes keeps its
// new width as its first one.
void shareGridWidth(QTableView* view, int nameColumn, WhenNarrow narrow);

}  // namespace kestrova
