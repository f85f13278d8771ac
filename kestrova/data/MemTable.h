#pragma once
// The memory table: ordered rows over typed columns with one current row, the browse / edit /
// insert states, the automatic row number RecId and change notifications for the views.
//
// Rows are stored flat (row-major), numbers and their filled marks apart from the texts of the
// text columns, so that a table of 100,000 persons is a few compact arrays: it loads, saves and
// is walked without an allocation per cell and without reading through memory it does not use.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrova {

// Unsigned32: a whole number 0 to 4294967295 (a card number), held as the 32 bits of an integer
// cell (numberAt gives those bits) and written to files in decimal as it is.
enum class ColumnKind { Integer, SmallInteger, Unsigned32, Text };

struct ColumnDef {
    std::string name;
    ColumnKind kind;
    int width = 0;  // characters, for Text columns
};

// One cell: empty, or a number, or a text (UTF-8) depending on the column's kind.
struct Cell {
    std::string text;
    std::int32_t number = 0;
    bool empty = true;
};

enum class TableState { Inactive, Browse, Edit, Insert };

// Views (grids, the command-line transfer) learn of changes through this interface. No call is
// made while display updates are suspended; resuming gives one tableReset.
class TableObserver {
  public:
    virtual ~TableObserver() = default;
    // Rows were added or removed, or the table was opened, closed, loaded or refreshed.
    virtual void tableReset() {}
    // The values of the row at `row` changed (a post, or a typed value while editing).
    virtual void rowChanged(int row) { (void)row; }
    // The current row moved to `row` (-1: none).
    virtual void currentRowChanged(int row) { (void)row; }
};

class MemTable {
  public:
    // The column name that reaches the automatic row number.
    static constexpr std::string_view kRecId = "RecId";
    static constexpr int kRecIdColumn = -1;

    MemTable(std::string name, std::vector<ColumnDef> columns);
    MemTable(const MemTable&) = delete;
    MemTable& operator=(const MemTable&) = delete;

    const std::string& name() const { return name_; }

    // Declared columns, in table order (RecId is not among them).
    int columnCount() const { return static_cast<int>(columns_.size()); }
    const ColumnDef& column(int index) const { return columns_[static_cast<std::size_t>(index)]; }
    // Column by name, letter case ignored (ASCII rules); kRecIdColumn for "RecId". Throws Error
    // naming the column when there is none.
    int fieldIndex(std::string_view name) const;
    // As fieldIndex, but -2 when there is no such column.
    int findField(std::string_view name) const;

    // Closing empties the table; opening an open table changes nothing. Opening restarts RecId.
    void open();
    void close();
    bool isOpen() const { return state_ != TableState::Inactive; }
    TableState state() const { return state_; }
    bool editing() const { return state_ == TableState::Edit || state_ == TableState::Insert; }

    // Stored rows (a row being inserted is not counted until it is posted).
    int rowCount() const { return static_cast<int>(recIds_.size()); }
    // Rows a view shows: the stored rows and, while inserting, the new row after them.
    int visibleRowCount() const { return rowCount() + (state_ == TableState::Insert ? 1 : 0); }
    // Index of the current row: -1 when there is none; rowCount() while a new row is inserted.
    int currentRow() const { return current_; }
    // True after the last row and on an empty table.
    bool eof() const { return eof_; }

    // Moves. Each first completes a row being edited or inserted (posted when a value changed,
    // dropped otherwise). Throw on a closed table.
    void first();
    void next();
    void moveTo(int row);
    // First row whose column equals value becomes current: true. Otherwise nothing moves.
    bool locate(std::string_view column, std::int32_t value);

    // The RecId of the current row as a mark; 0 when there is no current row.
    std::int32_t bookmark() const;
    // Makes the row of a mark current again (nothing happens when the row is gone).
    void gotoBookmark(std::int32_t mark);

    // Adds an empty row at the end, makes it current and starts inserting it; RecId is given at
    // once.
    void append();
    // The same, the new row starting with `values` (column, number): a row left without a value
    // typed is still dropped by a move.
    void append(const std::vector<std::pair<int, std::int32_t>>& values);
    // Starts editing the current row; on an empty table starts inserting a new empty row.
    void edit();
    // Stores the row being edited or inserted. Nothing happens while browsing.
    void post();
    // Drops the changes; a row being inserted disappears.
    void cancel();
    // Removes the current row; a row being inserted is dropped instead. Throws Error on an empty
    // table.
    void deleteRow();
    // Removes every row (a row being edited or inserted is dropped); RecId goes on counting.
    void deleteAllRows();

    // Cells of the current row (the row being edited while editing). An empty cell reads 0 or "".
    std::int32_t recId() const;
    std::int32_t asInteger(int column) const;
    std::int32_t asInteger(std::string_view column) const { return asInteger(fieldIndex(column)); }
    std::string asText(int column) const;
    std::string asText(std::string_view column) const { return asText(fieldIndex(column)); }
    bool isEmpty(int column) const;
    bool isEmpty(std::string_view column) const { return isEmpty(fieldIndex(column)); }

    // Writes need the edit or insert state. A small-integer value outside -32768..32767 throws.
    // A text longer than the column width is cut; a text with TAB, CR or LF, or with a
    // character that Windows-1254 cannot hold, throws Error (the table file could not hold it).
    void setInteger(int column, std::int32_t value);
    void setInteger(std::string_view column, std::int32_t value) {
        setInteger(fieldIndex(column), value);
    }
    void setText(int column, std::string_view value);
    void setText(std::string_view column, std::string_view value) {
        setText(fieldIndex(column), value);
    }
    void setEmpty(int column);
    // True when a value was written since edit or append.
    bool modified() const { return modified_; }
    // True when the stored rows changed since the table was last loaded or saved (markSaved),
    // or a row being edited or inserted holds a value not yet posted.
    bool unsavedChanges() const { return changes_ != savedChanges_ || (editing() && modified_); }
    // The stored rows are now those of the table's file (a load or a save).
    void markSaved() { savedChanges_ = changes_; }

    // The file whose rows this table does not hold whole (it could not be read, or only a part
    // of it): saving over it would lose them, so no save does until the operator chose to (see
    // allowSaveOverIncomplete). Empty when there is none. Set and cleared by LoadTableFile.
    const std::string& incompleteSource() const { return incompleteSource_; }
    // Where the original of a file read only in part was kept; empty when it could not be.
    const std::string& incompleteCopy() const { return incompleteCopy_; }
    void setIncompleteSource(std::string path, std::string keptCopy = {}) {
        incompleteSource_ = std::move(path);
        incompleteCopy_ = std::move(keptCopy);
    }

    // Columns of the loaded file that this table does not have and that held values, which a
    // save over that file would drop; their file. Set by LoadTableFile, cleared by the save
    // that keeps the original aside first.
    const std::string& extraColumns() const { return extraColumns_; }
    const std::string& extraColumnsSource() const { return extraColumnsSource_; }
    void setExtraColumns(std::string names, std::string source = {}) {
        extraColumns_ = std::move(names);
        extraColumnsSource_ = std::move(source);
    }

    // Read access to any shown row without moving the current row (views use this). While a row
    // is edited or inserted its unposted values are shown.
    Cell cellAt(int row, int column) const {
        if (row == current_ && editing()) return buffer_[static_cast<std::size_t>(column)];
        return storedCell(row, column);
    }
    // The same, a part at a time, without making a Cell (for walks over many rows).
    bool emptyAt(int row, int column) const {
        if (row == current_ && editing()) return buffer_[static_cast<std::size_t>(column)].empty;
        return filled_[slot(row, column)] == 0;
    }
    std::int32_t numberAt(int row, int column) const {
        if (row == current_ && editing()) return buffer_[static_cast<std::size_t>(column)].number;
        return numbers_[slot(row, column)];
    }
    // The text of a text column's cell ("" when empty).
    const std::string& textAt(int row, int column) const {
        if (row == current_ && editing()) return buffer_[static_cast<std::size_t>(column)].text;
        return texts_[textSlot(row, column)];
    }
    std::int32_t recIdAt(int row) const;
    // For table writers: a stored row's numbers and filled marks (columnCount() of each, in
    // column order) and its texts, as stored: a row being edited shows its stored values here.
    const std::int32_t* storedNumbers(int row) const { return numbers_.data() + slot(row, 0); }
    const std::uint8_t* storedFilled(int row) const { return filled_.data() + slot(row, 0); }
    const std::string& storedText(int row, int column) const {
        return texts_[textSlot(row, column)];
    }

    // Display updates: suspended while the count is above 0; resuming and refresh redraw once.
    void disableControls();
    void enableControls();
    bool controlsDisabled() const { return disabledCount_ > 0; }
    void refresh();

    void addObserver(TableObserver* observer);
    void removeObserver(TableObserver* observer);

    // For table loaders: appends an empty stored row with the next RecId, without any
    // notification, and gives its index. The table must be open and browsing.
    int appendStoredRow();
    // For table loaders: fills a cell of a stored row (a text already cut to the column's width;
    // a number already checked against the column's kind).
    void setStoredNumber(int row, int column, std::int32_t value) {
        numbers_[slot(row, column)] = value;
        filled_[slot(row, column)] = 1;
    }
    void setStoredText(int row, int column, std::string text) {
        texts_[textSlot(row, column)] = std::move(text);
        filled_[slot(row, column)] = 1;
    }
    // For table loaders: room for `rows` more stored rows.
    void reserveRows(int rows);
    // For table loaders: removes the last stored row again (a row whose line failed).
    void dropLastStoredRow();
    // For loaders: makes the first row current (or none) without completing anything.
    void resetCursor();
    // For loaders: the rows of `loaded` (open, with the same columns) replace this table's, as
    // a load would have made them, and `loaded` is left closed. A row being edited or inserted
    // here is dropped. Throws Error when the columns differ.
    void takeRows(MemTable& loaded);
    // For a copy worked on by another thread: this table (with the same columns) gets the stored
    // rows of `source` (open), their RecIds and its next RecId, the first row current. Throws
    // Error when the columns differ.
    void copyRowsFrom(const MemTable& source);
    // For a copy kept in step with another thread's: the stored row with `recId` takes `cells`
    // in `columns` and the views learn of it; the current row does not move. False when there
    // is no such row.
    bool updateStoredRow(std::int32_t recId, const std::vector<int>& columns,
                         const std::vector<Cell>& cells);

  private:
    void requireSameColumns(const MemTable& other) const;
    void requireOpen() const;
    void requireEditing() const;
    void completePending();
    void setCurrent(int row);
    Cell currentCell(int column) const;
    Cell& writableCell(int column);
    Cell storedCell(int row, int column) const;
    void storeRow(int row, std::vector<Cell>& cells);
    void eraseStoredRows(int from, int to);
    std::size_t stride() const { return columns_.size(); }
    std::size_t slot(int row, int column) const {
        return static_cast<std::size_t>(row) * stride() + static_cast<std::size_t>(column);
    }
    std::size_t textSlot(int row, int column) const {
        return static_cast<std::size_t>(row) * textStride_ +
               static_cast<std::size_t>(textPlace_[static_cast<std::size_t>(column)]);
    }
    void notifyReset();
    void notifyRowChanged(int row);
    void notifyCurrent();

    std::string name_;
    std::vector<ColumnDef> columns_;
    std::vector<std::int32_t> numbers_;  // rowCount() * columnCount(), row-major
    std::vector<std::uint8_t> filled_;   // the same cells: 1 when the cell holds a value
    std::vector<std::string> texts_;     // rowCount() * textStride_: the text columns' texts
    std::vector<int> textPlace_;         // column -> its place among the text columns, or -1
    std::size_t textStride_ = 0;
    std::vector<std::int32_t> recIds_;
    std::vector<Cell> buffer_;  // the row being edited or inserted
    std::int32_t bufferRecId_ = 0;
    std::int32_t nextRecId_ = 1;
    TableState state_ = TableState::Inactive;
    int current_ = -1;
    int currentBeforeInsert_ = -1;
    bool eof_ = true;
    bool modified_ = false;
    std::uint64_t changes_ = 0, savedChanges_ = 0;  // stored-row changes, and at the last save
    std::string incompleteSource_, incompleteCopy_;
    std::string extraColumns_, extraColumnsSource_;
    int disabledCount_ = 0;
    std::vector<TableObserver*> observers_;
};

// For a walk over the rows: suspends display updates and remembers the current row, and gives
// both back when it ends, however it ends.
class RowWalk {
  public:
    explicit RowWalk(MemTable& table) : table_(table), mark_(table.bookmark()) {
        table_.disableControls();
    }
    // Never throws: a table closed meanwhile has no row to return to.
    ~RowWalk() {
        try {
            if (table_.isOpen()) table_.gotoBookmark(mark_);
        } catch (...) {
        }
        table_.enableControls();
    }
    RowWalk(const RowWalk&) = delete;
    RowWalk& operator=(const RowWalk&) = delete;

  private:
    MemTable& table_;
    std::int32_t mark_;
};

}  // namespace kestrova
