/*
 * Puts a memory table on screen and writes cell edits back to it, holding no cell values of its
 * own. Reads go from the view through data() and shownText() to the table at the moment of
 * painting; edits go through setData(), which makes the row current before writing. The table's
 * notices come back through the observer methods and leave as model signals. bindGrid() ties one
 * view to the model and keeps two current rows equal, the table's and the view's. Each direction
 * first compares rows, and that comparison ends the echo between them. The read-only flag blocks
 * both edits and row choices made in the view.
 */
#include "widgets/MemTableModel.h"

#include "widgets/NumberEditors.h"

#include <QHeaderView>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QToolTip>

namespace kestrova {

MemTableModel::MemTableModel(MemTable& table, std::vector<GridColumn> columns, QObject* parent)
    : QAbstractTableModel(parent), table_(table), columns_(std::move(columns)) {
    // fields_ runs parallel to columns_: entry c is the table's field for grid column c. The names
    // are looked up once, here, so the table's field order must stay the same while the model
    // lives.
    for (const GridColumn& column : columns_) fields_.push_back(table_.fieldIndex(column.field));
    table_.addObserver(this);
}

// The table is held by reference and is used here, so it must outlive the model.
MemTableModel::~MemTableModel() {
    table_.removeObserver(this);
}

// Read-only changes what flags() answers, and Qt has no signal for flags alone, so all cells are
// announced as changed. An empty grid has no valid corner indexes to announce and is left out.
void MemTableModel::setReadOnly(bool readOnly) {
    readOnly_ = readOnly;
    if (rowCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

// A closed table counts as having no rows. data() checks against this count, so it does not read
// cells of a closed table. The valid-parent case is Qt's rule for flat tables: cells have no
// children.
int MemTableModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid() || !table_.isOpen()) return 0;
    return table_.visibleRowCount();
}

int MemTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

// The record id is not a stored cell, so it is answered before cellAt() is asked. Both arguments
// are used as indexes unchecked; the caller must pass a row and column that exist.
QString MemTableModel::shownText(int row, int column) const {
    const GridColumn& spec = columns_[static_cast<std::size_t>(column)];
    const int field = fields_[static_cast<std::size_t>(column)];
    if (field == MemTable::kRecIdColumn) return QString::number(table_.recIdAt(row));
    const Cell& cell = table_.cellAt(row, field);
    // Emptiness is settled before the display kind, so an empty masked cell shows nothing rather
    // than stars, and an empty progress cell shows no "0%".
    if (cell.empty) return {};
    const bool isText = table_.column(field).kind == ColumnKind::Text;
    switch (spec.display) {
        case Display::Masked:
            // The same six stars for every filled cell, so the length of the text does not show.
            return QStringLiteral("******");
        case Display::ValueList:
            // Only numeric fields are matched against the list. A code without an entry falls
            // through to the line below and shows as the bare number.
            for (const CodeText& value : spec.values)
                if (!isText && value.code == cell.number)
                    return QString::fromUtf8(value.text.data(),
                                             static_cast<int>(value.text.size()));
            return isText ? QString::fromStdString(cell.text) : QString::number(cell.number);
        case Display::Progress:
            return QString::number(cell.number) + QLatin1Char('%');
        case Display::Check:
            return cell.number == 1 ? QStringLiteral("1") : QStringLiteral("0");
        default:
            // Unsigned fields are stored in a signed 32-bit cell: a stored -1 is shown as
            // 4294967295.
            if (table_.column(field).kind == ColumnKind::Unsigned32)
                return QString::number(static_cast<std::uint32_t>(cell.number));
            return isText ? QString::fromStdString(cell.text) : QString::number(cell.number);
    }
}

int MemTableModel::textWidth(int column) const {
    const int field = fields_[static_cast<std::size_t>(column)];
    if (field < 0 || table_.column(field).kind != ColumnKind::Text) return 0;
    return table_.column(field).width;
}

// Roles are answered in a fixed order: the edit value first, whatever the display kind, then the
// special displays, then plain text. The row test turns away an index that outlived its row, for
// instance after the table shrank or closed.
QVariant MemTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const GridColumn& spec = columns_[static_cast<std::size_t>(index.column())];
    const int field = fields_[static_cast<std::size_t>(index.column())];
    if (role == Qt::EditRole) {
        if (field < 0) return {};
        const Cell& cell = table_.cellAt(index.row(), field);
        if (cell.empty) return QString();
        if (table_.column(field).kind == ColumnKind::Text) return QString::fromStdString(cell.text);
        // Widened to 64 bits because the upper half of the unsigned range does not fit an int;
        // 4294967295 reaches the editor as that number, not as -1.
        if (table_.column(field).kind == ColumnKind::Unsigned32)
            return static_cast<qlonglong>(static_cast<std::uint32_t>(cell.number));
        return cell.number;
    }
    // A tick column answers only the check state here, so no "0" or "1" is written beside the box.
    // An empty cell counts as unticked.
    if (spec.display == Display::Check) {
        if (role != Qt::CheckStateRole) return {};
        const Cell& cell = table_.cellAt(index.row(), field);
        return !cell.empty && cell.number == 1 ? Qt::Checked : Qt::Unchecked;
    }
    // The bare number for ProgressDelegate, which draws from this role instead of taking the
    // percent text apart.
    if (spec.display == Display::Progress && role == Qt::UserRole) {
        const Cell& cell = table_.cellAt(index.row(), field);
        return cell.empty ? 0 : cell.number;
    }
    if (role == Qt::DisplayRole) return shownText(index.row(), index.column());
    if (role == Qt::TextAlignmentRole && spec.display == Display::Number)
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant MemTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    return columns_[static_cast<std::size_t>(section)].header;
}

// A tick column is made checkable instead of editable, so it toggles in place and no text editor
// opens on it. SpaceTicks relies on the same flag, which is gone while the model is read-only.
Qt::ItemFlags MemTableModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const GridColumn& spec = columns_[static_cast<std::size_t>(index.column())];
    if (spec.editable && !readOnly_)
        flags |= spec.display == Display::Check ? Qt::ItemIsUserCheckable : Qt::ItemIsEditable;
    return flags;
}

// Writes one cell. The order matters: the setters take a field but no row and work on the table's
// current row, so the row is made current and put into editing first. Tick columns accept only the
// check-state role and the others only the edit role. False means that the value was not stored.
bool MemTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    const GridColumn& spec = columns_[static_cast<std::size_t>(index.column())];
    const int field = fields_[static_cast<std::size_t>(index.column())];
    const bool check = spec.display == Display::Check;
    if (!spec.editable || readOnly_ || field < 0 ||
        role != (check ? Qt::CheckStateRole : Qt::EditRole))
        return false;
    const int row = index.row();
    if (row != table_.currentRow()) table_.moveTo(row);
    table_.edit();
    if (check) {
        table_.setInteger(field, value.toInt() == Qt::Checked ? 1 : 0);
        if (onCheck_) onCheck_(row);
        return true;
    }
    // Editors hand over only what the column can hold (see TableItemDelegate).
    const QString text = value.toString();
    if (table_.column(field).kind == ColumnKind::Text) {
        table_.setText(field, text.toStdString());
        return true;
    }
    // Blank text in a numeric column empties the cell; it does not become 0. Text columns returned
    // above, so there blanks are stored as typed.
    if (text.trimmed().isEmpty()) {
        table_.setEmpty(field);
        return true;
    }
    // Plain digits only, whatever the locale; a text that is no such number changes nothing.
    const auto number = numberOfText(text);
    const ColumnKind kind = table_.column(field).kind;
    const bool small = kind == ColumnKind::SmallInteger;
    // The range is checked in 64 bits before narrowing, then the bit pattern is kept: 4294967295
    // is stored as -1, and data() and shownText() turn it back.
    if (kind == ColumnKind::Unsigned32) {
        if (!number || *number < 0 || *number > 4294967295LL) return false;
        table_.setInteger(field, static_cast<std::int32_t>(static_cast<std::uint32_t>(*number)));
        return true;
    }
    // The limits follow the field's kind: 40000 is refused for a small integer but stored in a
    // full 32-bit one.
    if (!number || *number < (small ? -32768 : INT32_MIN) || *number > (small ? 32767 : INT32_MAX))
        return false;
    table_.setInteger(field, static_cast<std::int32_t>(*number));
    return true;
}

// A full reset makes views drop their selection and current cell. The modelReset handler in
// bindGrid() then chooses the table's current row again.
void MemTableModel::tableReset() {
    beginResetModel();
    endResetModel();
}

void MemTableModel::rowChanged(int row) {
    if (row < rowCount()) emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

void MemTableModel::currentRowChanged(int row) {
    emit tableCurrentChanged(row);
}

namespace {

// Shows a cell's whole text in a tool tip when the column is too narrow for it.
class ElidedToolTip : public QObject {
  public:
    explicit ElidedToolTip(QTableView* view) : QObject(view), view_(view) {}

  protected:
    // Installed on the viewport, so the help position is already in the coordinates indexAt()
    // expects. Returning true keeps the view from handling the tool tip itself. Tick cells count
    // as having no text.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::ToolTip) return false;
        const auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = view_->indexAt(help->pos());
        const QString text = index.isValid() && !index.data(Qt::CheckStateRole).isValid()
                                 ? index.data(Qt::DisplayRole).toString()
                                 : QString();
        // A cell 100 pixels wide leaves 92 for text; a text of 93 or more gets the tool tip.
        const int room = view_->visualRect(index).width() - 8;  // the cell's margins
        if (text.isEmpty() || view_->fontMetrics().horizontalAdvance(text) <= room) {
            QToolTip::hideText();
            return true;
        }
        QToolTip::showText(help->globalPos(), text, view_->viewport(), view_->visualRect(index));
        return true;
    }

  private:
    QTableView* view_;
};

// Space ticks or unticks the current row's tick box, whichever cell of the row is current.
class SpaceTicks : public QObject {
  public:
    SpaceTicks(QTableView* view, int tickColumn) : QObject(view), view_(view), tick_(tickColumn) {}

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Space || key->modifiers() != Qt::NoModifier) return false;
        const QModelIndex current = view_->currentIndex();
        // While a cell is edited its editor has the keys, not the view.
        if (!current.isValid()) return false;
        // Asked of the view's own model, which may be a proxy, so the row needs no mapping here.
        const QModelIndex box = view_->model()->index(current.row(), tick_);
        if (!(box.flags() & Qt::ItemIsUserCheckable)) return false;
        const bool ticked = box.data(Qt::CheckStateRole).toInt() == Qt::Checked;
        view_->model()->setData(box, ticked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
        return true;
    }

  private:
    QTableView* view_;
    int tick_;
};

}  // namespace

// Walks the columns in the order on screen, which differs from the model's order once header
// sections have been moved.
int firstShownColumn(const QTableView* view) {
    const QHeaderView* header = view->horizontalHeader();
    for (int visual = 0; visual < header->count(); ++visual) {
        const int column = header->logicalIndex(visual);
        if (!view->isColumnHidden(column)) return column;
    }
    return 0;
}

// Gives null when the chain ends in some other model or in none.
MemTableModel* memTableModelOf(const QAbstractItemModel* model) {
    while (const auto* proxy = qobject_cast<const QAbstractProxyModel*>(model))
        model = proxy->sourceModel();
    return const_cast<MemTableModel*>(qobject_cast<const MemTableModel*>(model));
}

void bindGrid(QTableView* view, MemTableModel* model, QAbstractProxyModel* proxy) {
    // The row height is set before the model: set after it, the header would resize (and
    // announce) each of a large table's rows one by one.
    view->verticalHeader()->setDefaultSectionSize(20);
    view->verticalHeader()->setFixedWidth(14);
    view->horizontalHeader()->setHighlightSections(false);
    // Must come before the column settings and the connections below: the columns exist only once
    // a model is set, and setModel() gives the view a new selection model. Setting another model
    // later would leave the connection to the old selection model behind.
    view->setModel(proxy ? static_cast<QAbstractItemModel*>(proxy) : model);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setTabKeyNavigation(false);  // Tab goes to the next control; arrows move in the grid
    view->viewport()->installEventFilter(new ElidedToolTip(view));
    const auto& columns = model->columns();
    // Space serves the first editable tick column only; the filter is told a single column, hence
    // the break.
    for (int c = 0; c < static_cast<int>(columns.size()); ++c)
        if (columns[static_cast<std::size_t>(c)].display == Display::Check &&
            columns[static_cast<std::size_t>(c)].editable) {
            view->installEventFilter(new SpaceTicks(view, c));
            break;
        }
    for (int c = 0; c < static_cast<int>(columns.size()); ++c) {
        view->setColumnHidden(c, columns[static_cast<std::size_t>(c)].hidden);
        if (columns[static_cast<std::size_t>(c)].width > 0)
            view->setColumnWidth(c, columns[static_cast<std::size_t>(c)].width);
    }
    // Gives an invalid index for a row that the proxy has filtered out; showCurrent relies on
    // that.
    const auto toView = [model, proxy](int row, int column) {
        const QModelIndex source = model->index(row, column);
        return proxy ? proxy->mapFromSource(source) : source;
    };

    // Table -> view: the row the table makes current is the row the view shows as current.
    const QPointer<QTableView> guarded(view);
    const auto showCurrent = [guarded, model, toView](int row) {
        if (!guarded) return;
        QItemSelectionModel* selection = guarded->selectionModel();
        // The current cell is in a column the grid shows: in a hidden one the arrows do nothing.
        int column = selection->currentIndex().column();
        if (column < 0 || guarded->isColumnHidden(column)) column = firstShownColumn(guarded);
        const QModelIndex shown =
            row >= 0 && row < model->rowCount() ? toView(row, column) : QModelIndex();
        if (!shown.isValid()) {
            // Not in the grid (none, or left out by the search): no row shows as chosen.
            selection->clear();
            return;
        }
        // Ends the echo: when the operator chose the row, the view already stands on it, and the
        // column they are in is kept.
        if (selection->currentIndex().row() == shown.row()) return;
        guarded->scrollTo(shown);
        selection->setCurrentIndex(shown,
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    };
    QObject::connect(model, &MemTableModel::tableCurrentChanged, view, showCurrent);
    const auto reshow = [model, showCurrent] { showCurrent(model->table().currentRow()); };
    // Connected after setModel(), so it runs once the view and its selection have handled the
    // reset themselves.
    QObject::connect(view->model(), &QAbstractItemModel::modelReset, view, reshow);
    if (proxy) {
        // A search that shows the current row again shows it chosen again.
        QObject::connect(proxy, &QAbstractItemModel::rowsInserted, view, reshow);
        QObject::connect(proxy, &QAbstractItemModel::layoutChanged, view, reshow);
    }

    // View -> table: choosing a row makes it the table's current row.
    QObject::connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, view,
                     [model, proxy](const QModelIndex& current) {
                         MemTable& table = model->table();
                         // While a command runs, its walk over the rows is not moved under it.
                         if (!current.isValid() || !table.isOpen() || model->readOnly()) return;
                         const int row = proxy ? proxy->mapToSource(current).row() : current.row();
                         // The other end of the echo: a row set by showCurrent already is the
                         // table's current row and does not move it again.
                         if (row >= 0 && row != table.currentRow()) table.moveTo(row);
                     });
    // No signal has told the view about the row that is current at binding time, so it is shown
    // once by hand.
    showCurrent(model->table().currentRow());
}

}  // namespace kestrova
