/*
 * Keeps a table in memory as parallel arrays and gives access to it through one cursor. Changes go
 * into a row buffer first: edit() copies the current row there, append() starts an empty one, the
 * setters write to it, and post() stores it or cancel() drops it. Moving the cursor finishes a
 * pending row by itself. Observers hear of changes unless notifications are held back by
 * disableControls(). Loading works beside this path: it adds stored rows directly and then sets
 * the cursor with resetCursor().
 */
#include "data/MemTable.h"

#include <algorithm>
#include <charconv>

#include "support/Cp1254.h"
#include "support/Error.h"
#include "support/Text.h"

namespace kestrova {

MemTable::MemTable(std::string name, std::vector<ColumnDef> columns)
    : name_(std::move(name)), columns_(std::move(columns)) {
    // Texts live apart from numbers, so each text column gets its place among the text columns and
    // the others get -1. CihazTable has four: CihazAdi 0, IPAdres 1, Parola 2 and Aciklama 3,
    // which leaves textStride_ at 4.
    for (const ColumnDef& column : columns_)
        textPlace_.push_back(column.kind == ColumnKind::Text ? static_cast<int>(textStride_++)
                                                             : -1);
}

Cell MemTable::storedCell(int row, int column) const {
    Cell cell;
    const std::size_t at = slot(row, column);
    cell.empty = filled_[at] == 0;
    if (textPlace_[static_cast<std::size_t>(column)] >= 0)
        cell.text = texts_[textSlot(row, column)];
    else
        cell.number = numbers_[at];
    return cell;
}

// Writes the cells of the row being edited or inserted into stored row `row` (which exists).
void MemTable::storeRow(int row, std::vector<Cell>& cells) {
    for (int c = 0; c < columnCount(); ++c) {
        Cell& cell = cells[static_cast<std::size_t>(c)];
        const std::size_t at = slot(row, c);
        // An empty cell also overwrites the old number and text, so nothing stale stays behind its
        // cleared flag. Texts are moved out, which leaves the buffer spent; post() clears it
        // afterwards.
        filled_[at] = cell.empty ? 0 : 1;
        numbers_[at] = cell.empty ? 0 : cell.number;
        if (textPlace_[static_cast<std::size_t>(c)] >= 0)
            texts_[textSlot(row, c)] = cell.empty ? std::string() : std::move(cell.text);
    }
}

// Removes the rows from `from` up to but not including `to`. All four arrays must shrink together,
// or later rows would pair with another row's values. The cursor, the change count and the
// observers are left to the caller.
void MemTable::eraseStoredRows(int from, int to) {
    numbers_.erase(numbers_.begin() + static_cast<std::ptrdiff_t>(slot(from, 0)),
                   numbers_.begin() + static_cast<std::ptrdiff_t>(slot(to, 0)));
    filled_.erase(filled_.begin() + static_cast<std::ptrdiff_t>(slot(from, 0)),
                  filled_.begin() + static_cast<std::ptrdiff_t>(slot(to, 0)));
    const auto textAt = [&](int row) {
        return texts_.begin() +
               static_cast<std::ptrdiff_t>(static_cast<std::size_t>(row) * textStride_);
    };
    texts_.erase(textAt(from), textAt(to));
    recIds_.erase(recIds_.begin() + from, recIds_.begin() + to);
}

int MemTable::findField(std::string_view name) const {
    if (equalsIgnoringCase(name, kRecId)) return kRecIdColumn;
    for (std::size_t i = 0; i < columns_.size(); ++i)
        if (equalsIgnoringCase(columns_[i].name, name)) return static_cast<int>(i);
    // -2 means no such column; fieldIndex() turns it into an error.
    return -2;
}

int MemTable::fieldIndex(std::string_view name) const {
    const int index = findField(name);
    if (index == -2)
        throw Error("'" + name_ + "' tablosunda '" + std::string(name) + "' adlı sütun yok");
    return index;
}

// Opening an open table keeps its rows. Otherwise the arrays are already empty and record ids
// start again at 1, so ids do not stay unique across a close.
void MemTable::open() {
    if (isOpen()) return;
    state_ = TableState::Browse;
    nextRecId_ = 1;
    current_ = -1;
    eof_ = true;
    notifyReset();
}

// Discards the stored rows together with any row still in the buffer; nothing is posted first.
void MemTable::close() {
    numbers_.clear();
    filled_.clear();
    texts_.clear();
    recIds_.clear();
    buffer_.clear();
    state_ = TableState::Inactive;
    current_ = -1;
    eof_ = true;
    modified_ = false;
    notifyReset();
}

void MemTable::requireOpen() const {
    if (!isOpen()) throw Error("'" + name_ + "' tablosu kapalı: bu işlem yapılamaz");
}

void MemTable::requireEditing() const {
    requireOpen();
    if (!editing()) throw Error("'" + name_ + "' tablosu düzenleme durumunda değil");
}

// Called before the cursor moves, because the buffer belongs to the current row. A changed row is
// posted, while an untouched one is cancelled, so an append() nobody wrote to leaves no row
// behind.
void MemTable::completePending() {
    if (!editing()) return;
    if (modified_)
        post();
    else
        cancel();
}

void MemTable::setCurrent(int row) {
    const bool moved = row != current_;
    current_ = row;
    if (moved) notifyCurrent();
}

void MemTable::first() {
    requireOpen();
    completePending();
    eof_ = rowCount() == 0;
    setCurrent(rowCount() == 0 ? -1 : 0);
}

void MemTable::next() {
    requireOpen();
    completePending();
    // On the last row only eof_ changes and the cursor stays. With three rows, first() gives row
    // 0, two calls reach row 2, and the third sets eof_ with the cursor still on 2.
    if (current_ < 0 || current_ + 1 >= rowCount()) {
        eof_ = true;
        return;
    }
    eof_ = false;
    setCurrent(current_ + 1);
}

void MemTable::moveTo(int row) {
    requireOpen();
    completePending();
    // Checked after the pending row is finished, so a row just posted counts as a valid target.
    // Any other index outside the table is ignored.
    if (row < 0 || row >= rowCount()) return;
    eof_ = false;
    setCurrent(row);
}

bool MemTable::locate(std::string_view column, std::int32_t value) {
    requireOpen();
    // Looked up before the pending row is finished, so an unknown column name throws with the edit
    // still open.
    const int index = fieldIndex(column);
    completePending();
    for (int row = 0; row < rowCount(); ++row) {
        // Empty cells hold 0 in numbers_, so the filled flag is tested first; otherwise a search
        // for 0 would stop at them.
        const bool match = index == kRecIdColumn ? recIds_[static_cast<std::size_t>(row)] == value
                                                 : filled_[slot(row, index)] != 0 &&
                                                       numbers_[slot(row, index)] == value;
        if (match) {
            eof_ = false;
            setCurrent(row);
            return true;
        }
    }
    // Without a match the cursor stays where it was, though a pending row has been posted or
    // cancelled.
    return false;
}

std::int32_t MemTable::bookmark() const {
    // A row being inserted has no entry in recIds_ yet, so its id comes from the buffer. 0 means
    // no current row, as ids start at 1.
    if (state_ == TableState::Insert) return bufferRecId_;
    return current_ >= 0 && current_ < rowCount() ? recIds_[static_cast<std::size_t>(current_)] : 0;
}

void MemTable::gotoBookmark(std::int32_t mark) {
    requireOpen();
    completePending();
    const auto it = std::find(recIds_.begin(), recIds_.end(), mark);
    // The marked row may have been deleted, or its insert cancelled; the cursor then stays.
    if (it == recIds_.end()) return;
    eof_ = false;
    setCurrent(static_cast<int>(it - recIds_.begin()));
}

void MemTable::append() {
    requireOpen();
    completePending();
    // Saved after completePending(), which may itself move the cursor; cancel() returns to this
    // row.
    currentBeforeInsert_ = current_;
    buffer_.assign(stride(), Cell{});
    // The id is used up at once and cancel() does not give it back: after rows 1 and 2, a
    // cancelled insert takes 3 and the next one gets 4.
    bufferRecId_ = nextRecId_++;
    state_ = TableState::Insert;
    modified_ = false;
    eof_ = false;
    // The new row stands one past the last stored row, an index that is not valid in the arrays
    // until post() grows them.
    current_ = rowCount();
    notifyReset();
}

// Starts a row with preset numbers. They go straight into the buffer without setting modified_, so
// moving away before a setter is used cancels the row, whereas an explicit post() stores it. Each
// column must be a real column index.
void MemTable::append(const std::vector<std::pair<int, std::int32_t>>& values) {
    append();
    for (const auto& [column, number] : values) {
        Cell& cell = buffer_[static_cast<std::size_t>(column)];
        cell.number = number;
        cell.empty = false;
    }
}

void MemTable::edit() {
    requireOpen();
    if (editing()) return;
    // With no row to edit, editing becomes inserting.
    if (rowCount() == 0 || current_ < 0) {
        append();
        return;
    }
    buffer_.clear();
    for (int c = 0; c < columnCount(); ++c) buffer_.push_back(storedCell(current_, c));
    bufferRecId_ = recIds_[static_cast<std::size_t>(current_)];
    state_ = TableState::Edit;
    modified_ = false;
}

void MemTable::post() {
    requireOpen();
    if (state_ == TableState::Edit) {
        storeRow(current_, buffer_);
        ++changes_;
        state_ = TableState::Browse;
        modified_ = false;
        notifyRowChanged(current_);
    } else if (state_ == TableState::Insert) {
        const int row = rowCount();
        // The arrays grow before storeRow(), which writes only into a row that exists.
        numbers_.resize(numbers_.size() + stride());
        filled_.resize(filled_.size() + stride());
        texts_.resize(texts_.size() + textStride_);
        recIds_.push_back(bufferRecId_);
        storeRow(row, buffer_);
        ++changes_;
        // Back to Browse before the observers are told, so that what they read comes from the
        // stored row and not from the spent buffer.
        state_ = TableState::Browse;
        modified_ = false;
        current_ = rowCount() - 1;
        notifyReset();
    }
    buffer_.clear();
}

void MemTable::cancel() {
    requireOpen();
    if (state_ == TableState::Edit) {
        // The stored row was never touched, so leaving the Edit state is enough to bring the old
        // values back.
        state_ = TableState::Browse;
        notifyRowChanged(current_);
    } else if (state_ == TableState::Insert) {
        state_ = TableState::Browse;
        current_ = std::min(currentBeforeInsert_, rowCount() - 1);
        // Rows added by appendStoredRow() can exist while the cursor was still -1. With three of
        // them, min(-1, 2) gives -1, and this puts the cursor on row 2.
        if (current_ < 0 && rowCount() > 0) current_ = rowCount() - 1;
        eof_ = rowCount() == 0;
        notifyReset();
    }
    buffer_.clear();
    modified_ = false;
}

void MemTable::deleteRow() {
    requireOpen();
    // A row not yet posted is simply dropped; no stored row is deleted.
    if (state_ == TableState::Insert) {
        cancel();
        return;
    }
    if (state_ == TableState::Edit) cancel();
    if (rowCount() == 0 || current_ < 0)
        throw Error("'" + name_ + "' tablosu boş: silinecek kayıt yok");
    eraseStoredRows(current_, current_ + 1);
    ++changes_;
    // The following row slides into the deleted place and becomes current. Deleting row 2 of three
    // gives min(2, 1) = 1, and deleting the only row gives -1.
    current_ = std::min(current_, rowCount() - 1);
    eof_ = rowCount() == 0;
    notifyReset();
}

// The table stays open and nextRecId_ goes on counting, so ids of deleted rows are not handed out
// again.
void MemTable::deleteAllRows() {
    requireOpen();
    if (editing()) cancel();
    numbers_.clear();
    filled_.clear();
    texts_.clear();
    recIds_.clear();
    ++changes_;
    current_ = -1;
    eof_ = true;
    notifyReset();
}

Cell MemTable::currentCell(int column) const {
    requireOpen();
    if (column < 0 || column >= columnCount())
        throw Error("'" + name_ + "' tablosunda sütun numarası geçersiz");
    // While a row is edited or inserted its unposted values are read; without a current row every
    // cell reads as empty.
    if (editing()) return buffer_[static_cast<std::size_t>(column)];
    if (current_ < 0 || current_ >= rowCount()) return Cell{};
    return storedCell(current_, column);
}

std::int32_t MemTable::recId() const {
    requireOpen();
    if (editing()) return bufferRecId_;
    return current_ >= 0 && current_ < rowCount() ? recIds_[static_cast<std::size_t>(current_)] : 0;
}

std::int32_t MemTable::asInteger(int column) const {
    if (column == kRecIdColumn) return recId();
    const Cell cell = currentCell(column);
    if (cell.empty) return 0;
    // Text that is not a number reads as 0, the same as an empty cell, so use isEmpty() to tell an
    // empty cell from a zero.
    if (columns_[static_cast<std::size_t>(column)].kind == ColumnKind::Text)
        return parseInteger(cell.text).value_or(0);
    return cell.number;
}

std::string MemTable::asText(int column) const {
    if (column == kRecIdColumn) return std::to_string(recId());
    const Cell cell = currentCell(column);
    if (cell.empty) return {};
    if (columns_[static_cast<std::size_t>(column)].kind == ColumnKind::Text) return cell.text;
    if (columns_[static_cast<std::size_t>(column)].kind == ColumnKind::Unsigned32)
        return std::to_string(static_cast<std::uint32_t>(cell.number));
    return std::to_string(cell.number);
}

bool MemTable::isEmpty(int column) const {
    if (column == kRecIdColumn) return false;
    return currentCell(column).empty;
}

// The common gate of the setters: it demands an open edit or insert and a real column. The
// reference points into buffer_, so it must not be kept past post() or cancel().
Cell& MemTable::writableCell(int column) {
    requireEditing();
    if (column < 0 || column >= columnCount())
        throw Error("'" + name_ + "' tablosunda RecId sütununa yazılamaz");
    return buffer_[static_cast<std::size_t>(column)];
}

void MemTable::setInteger(int column, std::int32_t value) {
    Cell& cell = writableCell(column);
    const ColumnDef& def = columns_[static_cast<std::size_t>(column)];
    if (def.kind == ColumnKind::Text) {
        // setText() and setInteger() hand over to each other by column kind, and each finishes its
        // own kind, so the calls cannot circle.
        setText(column, std::to_string(value));
        return;
    }
    // Tested before anything is written: 32768 throws and leaves the old value and modified_ as
    // they were.
    if (def.kind == ColumnKind::SmallInteger && (value < -32768 || value > 32767))
        throw Error(std::to_string(value) + " değeri '" + def.name +
                    "' sütunu için aralık dışında (-32768 ile 32767 arasında olmalı)");
    cell.number = value;
    cell.text.clear();
    cell.empty = false;
    modified_ = true;
    notifyRowChanged(current_);
}

void MemTable::setText(int column, std::string_view value) {
    Cell& cell = writableCell(column);
    const ColumnDef& def = columns_[static_cast<std::size_t>(column)];
    if (def.kind != ColumnKind::Text) {
        // Blank input empties a number column instead of failing as a bad integer.
        if (trimBlanks(value).empty()) {
            setEmpty(column);
            return;
        }
        const auto number = parseInteger(value);
        if (!number)
            throw Error("'" + std::string(value) + "' geçerli bir tamsayı değil ('" + def.name +
                        "' sütunu)");
        setInteger(column, *number);
        return;
    }
    if (value.find_first_of("\t\r\n") != std::string_view::npos)
        throw Error("'" + def.name + "' sütununa sekme ya da satır sonu karakteri yazılamaz");
    if (!fitsCp1254(value))
        throw Error("'" + def.name +
                    "' sütununa yazılan metinde Türkçe Windows kod sayfasında olmayan bir "
                    "karakter var");
    // Longer text is shortened to the column's width without an error. An empty string still
    // counts as a filled cell here; only setEmpty() clears it.
    cell.text.assign(utf8Prefix(value, static_cast<std::size_t>(def.width)));
    cell.number = 0;
    cell.empty = false;
    modified_ = true;
    notifyRowChanged(current_);
}

void MemTable::setEmpty(int column) {
    Cell& cell = writableCell(column);
    cell = Cell{};
    modified_ = true;
    notifyRowChanged(current_);
}

std::int32_t MemTable::recIdAt(int row) const {
    // Tested first, because during an insert current_ lies one past the end of recIds_.
    if (editing() && row == current_) return bufferRecId_;
    return recIds_[static_cast<std::size_t>(row)];
}

void MemTable::disableControls() {
    ++disabledCount_;
}

void MemTable::enableControls() {
    // Calls nest: after two disables the first enable goes from 2 to 1 silently, and the second
    // reaches 0 and sends a single reset for everything held back. A surplus enable does nothing.
    if (disabledCount_ > 0 && --disabledCount_ == 0) notifyReset();
}

void MemTable::refresh() {
    requireOpen();
    notifyReset();
}

// Only the pointer is kept, so an observer must be removed before it is destroyed.
void MemTable::addObserver(TableObserver* observer) {
    observers_.push_back(observer);
}

void MemTable::removeObserver(TableObserver* observer) {
    observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
}

// For loading: adds a row of empty cells past the buffer and returns its index. It moves no
// cursor, counts no change and tells no observer.
int MemTable::appendStoredRow() {
    requireOpen();
    numbers_.resize(numbers_.size() + stride());
    filled_.resize(filled_.size() + stride());
    texts_.resize(texts_.size() + textStride_);
    recIds_.push_back(nextRecId_++);
    return rowCount() - 1;
}

void MemTable::reserveRows(int rows) {
    const auto more = static_cast<std::size_t>(rows);
    numbers_.reserve(numbers_.size() + more * stride());
    filled_.reserve(filled_.size() + more * stride());
    texts_.reserve(texts_.size() + more * textStride_);
    recIds_.reserve(recIds_.size() + more);
}

void MemTable::dropLastStoredRow() {
    if (recIds_.empty()) return;
    // Takes back the last stored row, for instance one whose loading failed halfway; its id stays
    // used.
    eraseStoredRows(rowCount() - 1, rowCount());
}

void MemTable::resetCursor() {
    current_ = rowCount() == 0 ? -1 : 0;
    eof_ = rowCount() == 0;
    // Sent even if the index is unchanged, since row 0 may now be a different record.
    notifyCurrent();
}

void MemTable::requireSameColumns(const MemTable& other) const {
    const auto sameColumn = [](const ColumnDef& a, const ColumnDef& b) {
        return a.name == b.name && a.kind == b.kind && a.width == b.width;
    };
    if (!std::equal(columns_.begin(), columns_.end(), other.columns_.begin(), other.columns_.end(),
                    sameColumn))
        throw Error("'" + other.name_ + "' tablosunun satırları '" + name_ +
                    "' tablosuna alınamaz: sütunları farklı");
}

// Moves the stored rows of another table here and leaves that table closed. Both checks run before
// close(), so a refused call keeps the present rows. Unposted rows on either side are lost.
void MemTable::takeRows(MemTable& loaded) {
    requireSameColumns(loaded);
    loaded.requireOpen();
    // Holds back the notices of close(), open() and resetCursor(), so observers see one reset with
    // the final rows.
    disableControls();
    close();
    open();
    numbers_.swap(loaded.numbers_);
    filled_.swap(loaded.filled_);
    texts_.swap(loaded.texts_);
    recIds_.swap(loaded.recIds_);
    // open() set this to 1; without the other table's counter, new rows would repeat ids that came
    // with the rows.
    nextRecId_ = loaded.nextRecId_;
    ++changes_;
    loaded.close();
    resetCursor();
    enableControls();
}

// Works like takeRows() but leaves the source as it is; a row still in the source's buffer is not
// copied.
void MemTable::copyRowsFrom(const MemTable& source) {
    requireSameColumns(source);
    source.requireOpen();
    disableControls();
    close();
    open();
    numbers_ = source.numbers_;
    filled_ = source.filled_;
    texts_ = source.texts_;
    recIds_ = source.recIds_;
    nextRecId_ = source.nextRecId_;
    ++changes_;
    resetCursor();
    enableControls();
}

// Changes chosen cells of a stored row by id, without moving the cursor. columns[i] goes with
// cells[i], and the shorter list ends the loop. An open edit of the same row keeps its own copy,
// and its post() writes every cell over these.
bool MemTable::updateStoredRow(std::int32_t recId, const std::vector<int>& columns,
                               const std::vector<Cell>& cells) {
    const auto found = std::find(recIds_.begin(), recIds_.end(), recId);
    // False tells the caller that the row no longer exists.
    if (found == recIds_.end()) return false;
    const int row = static_cast<int>(found - recIds_.begin());
    for (std::size_t i = 0; i < columns.size() && i < cells.size(); ++i) {
        const int column = columns[i];
        const Cell& cell = cells[i];
        if (columns_[static_cast<std::size_t>(column)].kind == ColumnKind::Text)
            texts_[textSlot(row, column)] = cell.empty ? std::string() : cell.text;
        else
            numbers_[slot(row, column)] = cell.empty ? 0 : cell.number;
        filled_[slot(row, column)] = cell.empty ? 0 : 1;
    }
    ++changes_;
    notifyRowChanged(row);
    return true;
}

void MemTable::notifyReset() {
    if (disabledCount_ > 0) return;
    // Iterates over a copy, so an observer may add or remove observers during its call; one
    // removed meanwhile is still called in this round.
    for (auto* observer : std::vector<TableObserver*>(observers_)) observer->tableReset();
    notifyCurrent();
}

void MemTable::notifyRowChanged(int row) {
    if (disabledCount_ > 0 || row < 0) return;
    for (auto* observer : std::vector<TableObserver*>(observers_)) observer->rowChanged(row);
}

void MemTable::notifyCurrent() {
    if (disabledCount_ > 0) return;
    for (auto* observer : std::vector<TableObserver*>(observers_))
        observer->currentRowChanged(current_);
}

}  // namespace kestrova
