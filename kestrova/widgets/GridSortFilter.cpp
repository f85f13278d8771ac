#include "widgets/GridSortFilter.h"

#include <QCollator>
#include <QHeaderView>

namespace kestrova {

GridSortFilter::GridSortFilter(MemTableModel* source, const std::vector<std::string>& searchFields,
                               QObject* parent)
    : QSortFilterProxyModel(parent), source_(source) {
    const auto& columns = source->columns();
    for (const std::string& field : searchFields)
        for (std::size_t c = 0; c < columns.size(); ++c)
            if (columns[c].field == field) searchColumns_.push_back(static_cast<int>(c));
    setSourceModel(source);
    setDynamicSortFilter(true);
}

void GridSortFilter::setSearchText(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed == search_) return;
    search_ = trimmed;
    invalidate();  // one new layout: cheaper on a long list than rows removed range by range
}

bool GridSortFilter::filterAcceptsRow(int sourceRow, const QModelIndex&) const {
    if (search_.isEmpty()) return true;
    const MemTable& table = source_->table();
    // The row in hand is never taken from under the operator's editor.
    if (table.editing() && sourceRow == table.currentRow()) return true;
    if (sourceRow >= table.rowCount()) return true;
    for (const int column : searchColumns_)
        if (source_->shownText(sourceRow, column).contains(search_, Qt::CaseInsensitive))
            return true;
    return false;
}

bool GridSortFilter::lessThan(const QModelIndex& left, const QModelIndex& right) const {
    const GridColumn& column = source_->columns()[static_cast<std::size_t>(left.column())];
    switch (column.display) {
        case Display::Masked:
            return left.row() < right.row();  // the passwords give no order away
        case Display::Number:
        case Display::Progress:
        case Display::Check: {
            // Empty cells first, then by value.
            const QVariant a = left.data(Qt::EditRole), b = right.data(Qt::EditRole);
            const bool aEmpty = a.typeId() == QMetaType::QString,
                       bEmpty = b.typeId() == QMetaType::QString;
            if (aEmpty || bEmpty) return aEmpty && !bEmpty;
            return a.toLongLong() < b.toLongLong();
        }
        default: {
            // Numbers in names as people read them ("Kapı 2" before "Kapı 10"), Turkish letters
            // in their order.
            static const QCollator names = [] {
                QCollator collator(QLocale(QLocale::Turkish, QLocale::Turkey));
                collator.setNumericMode(true);
                collator.setCaseSensitivity(Qt::CaseInsensitive);
                return collator;
            }();
            return names.compare(left.data(Qt::DisplayRole).toString(),
                                 right.data(Qt::DisplayRole).toString()) < 0;
        }
    }
}

void sortOnHeaderClick(QTableView* view) {
    view->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    view->setSortingEnabled(true);
}

}  // namespace kestrova
