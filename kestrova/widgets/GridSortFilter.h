#pragma once
// The sort and search layer between a grid and its MemTableModel: a click on a header sorts the
// grid (the table keeps its own order), and a search text keeps the rows whose search columns
// hold it. The row being inserted or edited always stays in view.

#include <QSortFilterProxyModel>
#include <QTableView>
#include <string>
#include <vector>

#include "widgets/MemTableModel.h"

namespace kestrova {

class GridSortFilter : public QSortFilterProxyModel {
    Q_OBJECT
  public:
    // `searchFields`: the table columns a search looks in (as the grid shows them).
    GridSortFilter(MemTableModel* source, const std::vector<std::string>& searchFields,
                   QObject* parent = nullptr);

    MemTableModel* table() const { return source_; }
    // Keeps the rows whose search columns contain `text` (letter case ignored); empty: all.
    void setSearchText(const QString& text);
    QString searchText() const { return search_; }

  protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

  private:
    MemTableModel* source_;
    std::vector<int> searchColumns_;
    QString search_;
};

// Lets a click on `view`'s headers sort it, starting in the table's own order: without the
// empty sort indicator set first, turning sorting on sorts every row by the first column.
void sortOnHeaderClick(QTableView* view);

}  // namespace kestrova
