#pragma once
// Keeps some columns of a table's copy on another thread in step: follows the table and gives
// the rows whose values in those columns changed, by RecId, for the other side to apply
// (MemTable::updateStoredRow). Rows are not added or removed while it follows.
// Folder data/: core; no Qt.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "data/MemTable.h"

namespace kestrova {

struct RowValues {
    std::int32_t recId = 0;
    std::vector<Cell> cells;  // in the order of the followed columns
};

class RowFollower : public TableObserver {
  public:
    using Send = std::function<void(std::vector<RowValues>)>;
    // Follows `columns` of `table` (which must have them) from its present values on; `send` is
    // called on the thread that changes the table, with the rows that changed.
    RowFollower(MemTable& table, const std::vector<std::string>& columns, Send send);
    ~RowFollower() override;
    RowFollower(const RowFollower&) = delete;
    RowFollower& operator=(const RowFollower&) = delete;

    // The followed columns' indexes, for MemTable::updateStoredRow on the other side.
    const std::vector<int>& columns() const { return columns_; }

    void rowChanged(int row) override;
    void tableReset() override;

  private:
    // Row `row`'s values when they differ from those last sent (and keeps them as sent).
    bool changed(int row, RowValues& values);

    MemTable& table_;
    std::vector<int> columns_;
    Send send_;
    std::vector<std::vector<Cell>> sent_;  // by row
};

}  // namespace kestrova
