/*
 * Remembers the cells last sent for each row and, when the table notifies, compares the row's
 * present values with them and sends only the rows that differ. Both notifications go through
 * changed(), which updates that memory as it compares, so repeating one with the same values sends
 * nothing.
 */
#include "data/RowFollower.h"

namespace kestrova {

namespace {

// Read in place: a refresh compares every row.
bool sameCell(const MemTable& table, int row, int column, const Cell& sent) {
    if (table.emptyAt(row, column) != sent.empty) return false;
    // Two empty cells are equal whatever number or text they still carry.
    if (sent.empty) return true;
    if (table.column(column).kind == ColumnKind::Text)
        return table.textAt(row, column) == sent.text;
    return table.numberAt(row, column) == sent.number;
}

}  // namespace

RowFollower::RowFollower(MemTable& table, const std::vector<std::string>& columns, Send send)
    : table_(table), send_(std::move(send)) {
    for (const std::string& name : columns) columns_.push_back(table.fieldIndex(name));
    sent_.resize(static_cast<std::size_t>(table.rowCount()));
    for (int row = 0; row < table.rowCount(); ++row)
        for (const int column : columns_)
            sent_[static_cast<std::size_t>(row)].push_back(table.cellAt(row, column));
    // Registered last: an unknown column name throws above, before the table holds a pointer to
    // this object.
    table_.addObserver(this);
}

RowFollower::~RowFollower() {
    // The table must outlive the follower, since it is used here.
    table_.removeObserver(this);
}

bool RowFollower::changed(int row, RowValues& values) {
    // With 5 stored rows, a row being inserted has index 5 and is skipped.
    if (row < 0 || row >= table_.rowCount()) return false;
    if (static_cast<std::size_t>(row) >= sent_.size())
        sent_.resize(static_cast<std::size_t>(row) + 1);
    std::vector<Cell>& sent = sent_[static_cast<std::size_t>(row)];
    sent.resize(columns_.size());
    bool differs = false;
    for (std::size_t i = 0; i < columns_.size(); ++i)
        if (!sameCell(table_, row, columns_[i], sent[i])) {
            // No early exit: every differing cell must be remembered.
            sent[i] = table_.cellAt(row, columns_[i]);
            differs = true;
        }
    if (!differs) return false;
    values.recId = table_.recIdAt(row);
    // All followed cells go, matching columns() by position.
    values.cells = sent;
    return true;
}

void RowFollower::rowChanged(int row) {
    RowValues values;
    if (changed(row, values)) send_({std::move(values)});
}

// A walk with the views' updates held, a load or a refresh: the rows that changed, at once.
void RowFollower::tableReset() {
    std::vector<RowValues> rows;
    for (int row = 0; row < table_.rowCount(); ++row) {
        RowValues values;
        if (changed(row, values)) rows.push_back(std::move(values));
    }
    if (!rows.empty()) send_(std::move(rows));
}

}  // namespace kestrova
