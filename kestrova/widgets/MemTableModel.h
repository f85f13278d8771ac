#pragma once
// A Qt table model over a memory table, used by every grid: the rows in table order (with a row
// being inserted after them), change notifications turned into repaints, and the table's
// current row kept in step with the grids that show it.
// Folder widgets/: the window layer's shared Qt pieces, over the core.

#include <QAbstractProxyModel>
#include <QAbstractTableModel>
#include <QPointer>
#include <QTableView>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "data/CodeTables.h"
#include "data/MemTable.h"

namespace kestrova {

enum class Display { Text, Number, Check, Masked, ValueList, Progress };

struct GridColumn {
    QString objectName;  // v_... name of the column
    QString header;
    std::string field;  // table column
    Display display = Display::Text;
    std::span<const CodeText> values = {};  // for ValueList
    bool editable = false;
    bool hidden = false;
    int width = 0;  // first width in pixels; 0 for the default
};

class MemTableModel : public QAbstractTableModel, private TableObserver {
    Q_OBJECT
  public:
    MemTableModel(MemTable& table, std::vector<GridColumn> columns, QObject* parent = nullptr);
    ~MemTableModel() override;

    MemTable& table() { return table_; }
    const std::vector<GridColumn>& columns() const { return columns_; }
    // Editing through the grid can be switched off as a whole (while a command runs); choosing
    // a row then leaves the table's current row where the command has it.
    void setReadOnly(bool readOnly);
    bool readOnly() const { return readOnly_; }
    // Called after a tick column was changed in the grid (the row is being edited).
    void setOnCheckChanged(std::function<void(int row)> handler) { onCheck_ = std::move(handler); }
    // A check of a value typed into a cell before it is taken: throws Error with the reason to
    // refuse it (`row` and `column` of this model).
    void setValueCheck(std::function<void(int row, int column, const QString& text)> check) {
        valueCheck_ = std::move(check);
    }
    void checkValue(int row, int column, const QString& text) const {
        if (valueCheck_) valueCheck_(row, column, text);
    }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    // Text of a cell as the grid shows it (tests read the grid through this).
    QString shownText(int row, int column) const;
    // Width in characters of a text column (0 for other kinds).
    int textWidth(int column) const;

  signals:
    // The table's current row moved.
    void tableCurrentChanged(int row);

  private:
    void tableReset() override;
    void rowChanged(int row) override;
    void currentRowChanged(int row) override;

    MemTable& table_;
    std::vector<GridColumn> columns_;
    std::vector<int> fields_;
    bool readOnly_ = false;
    std::function<void(int)> onCheck_;
    std::function<void(int, int, const QString&)> valueCheck_;
};

// Shows a model in a table view the way every grid of the program looks (Tab leaves the grid,
// arrows move in it; a text cut short shows whole in its tool tip), and keeps the view's current
// row and the table's current row the same in both directions. With `proxy` (sorting and search
// over `model`) the view shows the proxy and rows are mapped through it.
void bindGrid(QTableView* view, MemTableModel* model, QAbstractProxyModel* proxy = nullptr);

// The first column that `view` shows, from the left (0 when it shows none).
int firstShownColumn(const QTableView* view);

// The MemTableModel under a grid's model (itself, or the source of its proxies).
MemTableModel* memTableModelOf(const QAbstractItemModel* model);

}  // namespace kestrova
