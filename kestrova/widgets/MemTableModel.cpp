#include "widgets/MemTableModel.h"

#include "widgets/NumberEditors.h"

#include <QHeaderView>
#include <QItemSelectionModel>

namespace kestrova {

MemTableModel::MemTableModel(MemTable& table, std::vector<GridColumn> columns, QObject* parent)
    : QAbstractTableModel(parent), table_(table), columns_(std::move(columns)) {
    for (const GridColumn& column : columns_) fields_.push_back(table_.fieldIndex(column.field));
    table_.addObserver(this);
}

MemTableModel::~MemTableModel() {
    table_.removeObserver(this);
}

void MemTableModel::setReadOnly(bool readOnly) {
    readOnly_ = readOnly;
    if (rowCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

int MemTableModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid() || !table_.isOpen()) return 0;
    return table_.visibleRowCount();
}

int MemTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QString MemTableModel::shownText(int row, int column) const {
    const GridColumn& spec = columns_[static_cast<std::size_t>(column)];
    const int field = fields_[static_cast<std::size_t>(column)];
    if (field == MemTable::kRecIdColumn) return QString::number(table_.recIdAt(row));
    const Cell& cell = table_.cellAt(row, field);
    if (cell.empty) return {};
    const bool isText = table_.column(field).kind == ColumnKind::Text;
    switch (spec.display) {
        case Display::Masked:
            return QStringLiteral("******");
        case Display::ValueList:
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
            return isText ? QString::fromStdString(cell.text) : QString::number(cell.number);
    }
}

int MemTableModel::textWidth(int column) const {
    const int field = fields_[static_cast<std::size_t>(column)];
    if (field < 0 || table_.column(field).kind != ColumnKind::Text) return 0;
    return table_.column(field).width;
}

QVariant MemTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const GridColumn& spec = columns_[static_cast<std::size_t>(index.column())];
    const int field = fields_[static_cast<std::size_t>(index.column())];
    if (role == Qt::EditRole) {
        if (field < 0) return {};
        const Cell& cell = table_.cellAt(index.row(), field);
        if (cell.empty) return QString();
        if (table_.column(field).kind == ColumnKind::Text) return QString::fromStdString(cell.text);
        return cell.number;
    }
    if (spec.display == Display::Check) {
        if (role != Qt::CheckStateRole) return {};
        const Cell& cell = table_.cellAt(index.row(), field);
        return !cell.empty && cell.number == 1 ? Qt::Checked : Qt::Unchecked;
    }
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

Qt::ItemFlags MemTableModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const GridColumn& spec = columns_[static_cast<std::size_t>(index.column())];
    if (spec.editable && !readOnly_)
        flags |= spec.display == Display::Check ? Qt::ItemIsUserCheckable : Qt::ItemIsEditable;
    return flags;
}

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
    if (text.trimmed().isEmpty()) {
        table_.setEmpty(field);
        return true;
    }
    // Plain digits only, whatever the locale; a text that is no such number changes nothing.
    const auto number = numberOfText(text);
    const bool small = table_.column(field).kind == ColumnKind::SmallInteger;
    if (!number || *number < (small ? -32768 : INT32_MIN) || *number > (small ? 32767 : INT32_MAX))
        return false;
    table_.setInteger(field, static_cast<std::int32_t>(*number));
    return true;
}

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

void bindGrid(QTableView* view, MemTableModel* model) {
    view->setModel(model);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->verticalHeader()->setDefaultSectionSize(20);
    view->verticalHeader()->setFixedWidth(14);
    view->horizontalHeader()->setHighlightSections(false);
    const auto& columns = model->columns();
    for (int c = 0; c < static_cast<int>(columns.size()); ++c) {
        view->setColumnHidden(c, columns[static_cast<std::size_t>(c)].hidden);
        if (columns[static_cast<std::size_t>(c)].width > 0)
            view->setColumnWidth(c, columns[static_cast<std::size_t>(c)].width);
    }

    // Table -> view: the row the table makes current is the row the view shows as current.
    const QPointer<QTableView> guarded(view);
    const auto showCurrent = [guarded, model](int row) {
        if (!guarded) return;
        QItemSelectionModel* selection = guarded->selectionModel();
        if (row < 0 || row >= model->rowCount()) {
            selection->clearCurrentIndex();
            return;
        }
        const int column = std::max(0, selection->currentIndex().column());
        if (selection->currentIndex().row() == row) return;
        selection->setCurrentIndex(model->index(row, column),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    };
    QObject::connect(model, &MemTableModel::tableCurrentChanged, view, showCurrent);
    QObject::connect(model, &QAbstractItemModel::modelReset, view,
                     [model, showCurrent] { showCurrent(model->table().currentRow()); });

    // View -> table: choosing a row makes it the table's current row.
    QObject::connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, view,
                     [model](const QModelIndex& current) {
                         MemTable& table = model->table();
                         // While a command runs, its walk over the rows is not moved under it.
                         if (!current.isValid() || !table.isOpen() || model->readOnly()) return;
                         if (current.row() != table.currentRow()) table.moveTo(current.row());
                     });
    showCurrent(model->table().currentRow());
}

}  // namespace kestrova
