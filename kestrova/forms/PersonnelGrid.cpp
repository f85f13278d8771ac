/*
 * Builds a context menu whose three commands share one handler: it runs `require`, works out which
 * rows a search leaves visible, and has applySelection change the table by the command's rule.
 */
#include "forms/PersonnelGrid.h"

#include <QAction>
#include <QMenu>

#include "personnel/Selection.h"
#include "widgets/GridSortFilter.h"
#include "widgets/Guarded.h"

namespace kestrova {

// The handlers keep references to `table` and `ui`, so both must outlive the grid; `require` is
// copied into each.
void addSelectionMenu(QTableView* grid, MemTable& table, Ui& ui, std::function<void()> require) {
    auto* menu = new QMenu(grid);
    menu->setObjectName(QStringLiteral("PopupMenu1"));
    const auto item = [&](const char* name, const QString& caption, SelectionRule rule) {
        QAction* action = menu->addAction(caption);
        action->setObjectName(QString::fromLatin1(name));
        QObject::connect(action, &QAction::triggered, grid, [grid, &table, &ui, require, rule] {
            runGuarded(ui, [&] {
                require();
                // With a search, the rows shown.
                std::function<bool(int)> shown;
                // `shown` stays empty without a search or with another kind of model, and then
                // sets no limit. Otherwise a table row counts as shown when it maps to a valid
                // grid index.
                if (const auto* rows = qobject_cast<const GridSortFilter*>(grid->model());
                    rows && !rows->searchText().isEmpty())
                    shown = [rows](int row) {
                        return rows->mapFromSource(rows->sourceModel()->index(row, 0)).isValid();
                    };
                grid->setUpdatesEnabled(false);
                applySelection(table, rule, shown);
                grid->setUpdatesEnabled(true);
            });
            // Repeated outside the guard: an error in applySelection skips the call above, and the
            // grid would stop repainting.
            grid->setUpdatesEnabled(true);
        });
    };
    item("mnSe1", QStringLiteral("Tümünü Seç"), SelectionRule::TumunuSec);
    item("mnKaldr1", QStringLiteral("Tümünü Kaldır"), SelectionRule::TumunuKaldir);
    item("DierleriniSe1", QStringLiteral("Diğerlerini Seç"), SelectionRule::DigerleriniSec);
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(
        grid, &QWidget::customContextMenuRequested, menu,
        [grid, menu](const QPoint& at) { menu->popup(grid->viewport()->mapToGlobal(at)); });
}

}  // namespace kestrova
