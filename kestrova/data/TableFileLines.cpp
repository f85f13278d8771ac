#include "data/TableFileLines.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

#include "support/BackgroundThread.h"
#include "support/Cp1254.h"

namespace kestrova {
namespace {

// The eight decimal digits of `v` (< 100,000,000) as numbers 0 to 9, one a byte, the first digit
// in the lowest byte: split in halves, quarters and digits in all lanes at once, by multiplying
// with fixed-point reciprocals (exact for these ranges) instead of dividing.
inline std::uint64_t eightDigits(std::uint32_t v) {
    std::uint64_t x = (v / 10000) | (static_cast<std::uint64_t>(v % 10000) << 32);
    const std::uint64_t hundreds = ((x * 10486) >> 20) & 0x0000007F0000007FULL;  // ÷ 100
    x = hundreds | ((x - hundreds * 100) << 16);
    const std::uint64_t tens = ((x * 103) >> 10) & 0x000F000F000F000FULL;  // ÷ 10
    return tens | ((x - tens * 10) << 8);
}

// `digits`' eight bytes at `out`, without the first `skip`; eight are stored, the caller has room.
inline char* putDigits(char* out, std::uint64_t digits, int skip) {
    const std::uint64_t text = (digits | 0x3030303030303030ULL) >> (8 * skip);  // '0' is 0x30
    std::memcpy(out, &text, 8);
    return out + 8 - skip;
}

// Writes a number in decimal at `out` and returns the end; up to eleven bytes are stored. The
// save writes hundreds of thousands of them, most of one or two digits.
inline char* writeUnsigned(char* out, std::uint32_t v) {
    if (v < 10) {
        *out = static_cast<char>('0' + v);
        return out + 1;
    }
    if (v < 100000000) {
        const std::uint64_t digits = eightDigits(v);
        return putDigits(out, digits, std::countr_zero(digits) / 8);  // v > 0: a digit is not 0
    }
    const std::uint32_t high = v / 100000000;  // 1 to 42
    if (high >= 10) *out++ = static_cast<char>('0' + high / 10);
    *out++ = static_cast<char>('0' + high % 10);
    return putDigits(out, eightDigits(v % 100000000), 0);
}

inline char* writeDecimal(char* out, std::int32_t value) {
    std::uint32_t v = static_cast<std::uint32_t>(value);
    if (value < 0) {
        *out++ = '-';
        v = 0u - v;
    }
    return writeUnsigned(out, v);
}

}  // namespace

// The bytes of a table file as they are made: a buffer that is never filled with zeros first
// (the save of a large table would pay for that twice).
class TableFileLines::Bytes {
  public:
    // Room for `bytes` more at the end; the pointer is valid until the next call.
    char* room(std::size_t bytes) {
        if (used_ + bytes > capacity_) {
            const std::size_t capacity = std::max(capacity_ * 2, used_ + bytes);
            auto bigger = std::make_unique_for_overwrite<char[]>(capacity);
            std::copy(data_.get(), data_.get() + used_, bigger.get());
            data_ = std::move(bigger);
            capacity_ = capacity;
        }
        return data_.get() + used_;
    }
    void setEnd(const char* end) { used_ = static_cast<std::size_t>(end - data_.get()); }
    void clear() { used_ = 0; }
    std::string_view view() const { return {data_.get(), used_}; }

  private:
    std::unique_ptr<char[]> data_;
    std::size_t used_ = 0, capacity_ = 0;
};

namespace {

// The lines of the rows [from, to) at the end of `bytes`; the table is browsing. Stored rows lie
// one after another, so a row is its place in the numbers, marks and texts.
void writeRows(const MemTable& table, int from, int to, TableFileLines::Bytes& bytes) {
    const std::size_t columns = static_cast<std::size_t>(table.columnCount());
    std::vector<std::uint8_t> isText(columns), isUnsigned(columns);
    for (std::size_t c = 0; c < columns; ++c) {
        isText[c] = table.column(static_cast<int>(c)).kind == ColumnKind::Text;
        isUnsigned[c] = table.column(static_cast<int>(c)).kind == ColumnKind::Unsigned32;
    }
    const bool anyText = std::find(isText.begin(), isText.end(), 1) != isText.end();
    // A row of numbers fits in this many bytes (what writeDecimal stores and a tab a cell, then
    // the line's end); a text cell asks for room for itself besides.
    const std::size_t numberRow = columns * 12 + 2;
    // Room for rows of the usual width at once: a buffer that grows row by row copies itself.
    bytes.room(static_cast<std::size_t>(to - from) * (columns * 6 + 2));
    const std::int32_t* numbers = table.storedNumbers(from);
    const std::uint8_t* filled = table.storedFilled(from);
    for (int row = from; row < to; ++row, numbers += columns, filled += columns) {
        char* out = bytes.room(numberRow);
        for (std::size_t c = 0; c < columns; ++c) {
            if (filled[c] != 0) {
                if (anyText && isText[c] != 0) {
                    const std::string& text = table.storedText(row, static_cast<int>(c));
                    bytes.setEnd(out);
                    out = writeCp1254(text, bytes.room(text.size() + numberRow));
                } else if (isUnsigned[c] != 0) {
                    out = writeUnsigned(out, static_cast<std::uint32_t>(numbers[c]));
                } else {
                    out = writeDecimal(out, numbers[c]);
                }
            }
            *out++ = '\t';
        }
        out[-1] = '\r';  // the last cell's tab
        *out++ = '\n';
        bytes.setEnd(out);
    }
}

// Rows of a piece. On tables from kRowsForHelp rows the background thread makes pieces beside
// the caller, who writes them all in order and makes the ones not yet taken.
constexpr int kRowsPerPiece = 8192;
constexpr int kRowsForHelp = 20000;

}  // namespace

struct TableFileLines::Piece {
    std::unique_ptr<Bytes> bytes;
    std::exception_ptr failure;
    bool made = false;
};

// What the caller and the background thread share. It outlives the lines when the thread gets
// to a task only after they have ended; the task then touches nothing else.
struct TableFileLines::Shared {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Piece> pieces;
    std::atomic<int> taken{0};  // pieces [0, taken) are being made or made
    bool ended = false;         // the lines have ended: take no more
    bool helping = false;       // the background thread is making pieces
};

TableFileLines::TableFileLines(MemTable& table)
    : table_(table), walk_(table), own_(std::make_unique<Bytes>()) {
    table_.first();  // completes a row being edited or inserted
    std::string header;
    for (int c = 0; c < table_.columnCount(); ++c) {
        if (c > 0) header += '\t';
        header += table_.column(c).name;
    }
    header_ = utf8ToCp1254(header + "\r\n");
    rows_ = table_.rowCount();
    const bool large = rows_ >= kRowsForHelp;
    rowsPerPiece_ = large ? kRowsPerPiece : std::max(rows_, 1);
    pieces_ = (rows_ + rowsPerPiece_ - 1) / rowsPerPiece_;
    if (!large) return;
    shared_ = std::make_shared<Shared>();
    shared_->pieces.resize(static_cast<std::size_t>(pieces_));
    runInBackground([shared = shared_, this] {
        {
            std::lock_guard lock(shared->mutex);
            if (shared->ended) return;
            shared->helping = true;
        }
        while (makeNextPiece()) {
        }
        {
            std::lock_guard lock(shared->mutex);
            shared->helping = false;
        }
        shared->changed.notify_all();
    });
}

TableFileLines::~TableFileLines() {
    if (!shared_) return;
    std::unique_lock lock(shared_->mutex);
    shared_->ended = true;
    shared_->changed.wait(lock, [this] { return !shared_->helping; });
}

void TableFileLines::makePiece(int piece, Bytes& bytes) const {
    writeRows(table_, piece * rowsPerPiece_, std::min(rows_, (piece + 1) * rowsPerPiece_), bytes);
}

// Takes the first piece that nobody makes yet and makes it; false when none is left.
bool TableFileLines::makeNextPiece() {
    const int k = shared_->taken.fetch_add(1);
    if (k >= pieces_) return false;
    Piece made;
    {
        std::lock_guard lock(shared_->mutex);
        if (shared_->ended) return false;
    }
    try {
        made.bytes = std::make_unique<Bytes>();
        makePiece(k, *made.bytes);
    } catch (...) {
        made.failure = std::current_exception();  // thrown where the piece is written
    }
    made.made = true;
    {
        std::lock_guard lock(shared_->mutex);
        shared_->pieces[static_cast<std::size_t>(k)] = std::move(made);
    }
    shared_->changed.notify_all();
    return true;
}

std::string_view TableFileLines::next() {
    const int k = next_++;
    if (k < 0) return header_;
    if (k >= pieces_) return {};
    if (!shared_) {
        own_->clear();
        makePiece(k, *own_);
        return own_->view();
    }
    if (k > 0) {
        std::lock_guard lock(shared_->mutex);
        shared_->pieces[static_cast<std::size_t>(k - 1)].bytes.reset();  // written by now
    }
    // While the piece is being made elsewhere, this thread makes the next one nobody has taken.
    for (;;) {
        {
            std::unique_lock lock(shared_->mutex);
            Piece& piece = shared_->pieces[static_cast<std::size_t>(k)];
            if (piece.made || shared_->taken.load() >= pieces_) {
                shared_->changed.wait(lock, [&] { return piece.made; });
                if (piece.failure) std::rethrow_exception(piece.failure);
                return piece.bytes->view();
            }
        }
        makeNextPiece();
    }
}

}  // namespace kestrova
