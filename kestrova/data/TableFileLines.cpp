#include "data/TableFileLines.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <system_error>

#include "support/Cp1254.h"

namespace kestrova {
namespace {

// Writes a number in decimal at `out` and returns the end: the digits go straight to their
// places, two a step, as the save writes hundreds of thousands of them.
inline char* writeDecimal(char* out, std::int32_t value) {
    static constexpr char kPairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    std::uint32_t v = static_cast<std::uint32_t>(value);
    if (value < 0) {
        *out++ = '-';
        v = 0u - v;
    }
    // Most cells of a personnel file are codes of one or two digits.
    if (v < 10) {
        *out = static_cast<char>('0' + v);
        return out + 1;
    }
    if (v < 100) {
        out[0] = kPairs[v * 2];
        out[1] = kPairs[v * 2 + 1];
        return out + 2;
    }
    // The count of digits from the highest bit set, without a division per digit; v | 1 has as
    // many digits as v and at least one (0 is written "0").
    static constexpr std::uint32_t kPowers[] = {1,      10,      100,      1000,      10000,
                                                100000, 1000000, 10000000, 100000000, 1000000000};
    const std::uint32_t odd = v | 1u;
    const int guess = (std::bit_width(odd) * 1233) >> 12;  // 1233 / 4096 ≈ log10(2)
    const int digits = guess + (odd >= kPowers[guess] ? 1 : 0);
    char* p = out + digits;
    while (v >= 100) {
        const std::uint32_t pair = (v % 100) * 2;
        v /= 100;
        *--p = kPairs[pair + 1];
        *--p = kPairs[pair];
    }
    if (v >= 10) {
        *--p = kPairs[v * 2 + 1];
        *--p = kPairs[v * 2];
    } else {
        *--p = static_cast<char>('0' + v);
    }
    return out + digits;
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

// A text cell's Windows-1254 bytes at `out`: plain ASCII as it is, the rest converted.
char* writeText(TableFileLines::Bytes& bytes, char* out, const std::string& utf8,
                std::size_t reserve) {
    const bool ascii = std::all_of(utf8.begin(), utf8.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    const std::string converted = ascii ? std::string() : utf8ToCp1254(utf8);
    const std::string& text = ascii ? utf8 : converted;
    bytes.setEnd(out);
    out = bytes.room(text.size() + reserve);
    return std::copy(text.begin(), text.end(), out);
}

// The lines of the rows [from, to) at the end of `bytes`; the table is browsing.
void writeRows(const MemTable& table, int from, int to, TableFileLines::Bytes& bytes) {
    const int columns = table.columnCount();
    std::vector<char> isText(static_cast<std::size_t>(columns));
    for (int c = 0; c < columns; ++c) isText[c] = table.column(c).kind == ColumnKind::Text;
    // A row of numbers fits in this many bytes; a text cell asks for its own room.
    const std::size_t numberRow = static_cast<std::size_t>(columns) * 12 + 2;
    // Room for rows of the usual width at once: a buffer that grows row by row copies itself.
    bytes.room(static_cast<std::size_t>(to - from) * (static_cast<std::size_t>(columns) * 6 + 2));
    for (int row = from; row < to; ++row) {
        char* out = bytes.room(numberRow);
        const std::int32_t* numbers = table.storedNumbers(row);
        const std::uint8_t* filled = table.storedFilled(row);
        for (int c = 0; c < columns; ++c) {
            if (c > 0) *out++ = '\t';
            if (filled[c] == 0) continue;
            out = isText[c] ? writeText(bytes, out, table.storedText(row, c), numberRow)
                            : writeDecimal(out, numbers[c]);
        }
        *out++ = '\r';
        *out++ = '\n';
        bytes.setEnd(out);
    }
}

}  // namespace

struct TableFileLines::Piece {
    std::unique_ptr<Bytes> bytes;
    std::exception_ptr failure;
    bool made = false;
};

namespace {

// Rows of a piece, and the rows from which a second thread makes two pieces of every three
// (this one writes them all besides making the third).
constexpr int kRowsPerPiece = 8192;
constexpr int kRowsForTwoThreads = 20000;

bool madeAhead(int piece) {
    return piece % 3 != 0;
}

}  // namespace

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
    const bool large = rows_ >= kRowsForTwoThreads;
    rowsPerPiece_ = large ? kRowsPerPiece : std::max(rows_, 1);
    pieces_ = (rows_ + rowsPerPiece_ - 1) / rowsPerPiece_;
    if (!large || std::thread::hardware_concurrency() < 2) return;
    ahead_.resize(static_cast<std::size_t>(pieces_));
    try {
        second_ = std::thread([this] { makeAhead(); });
    } catch (const std::system_error&) {
        ahead_.clear();  // no thread to be had: every piece made here
    }
}

TableFileLines::~TableFileLines() {
    if (!second_.joinable()) return;
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    second_.join();
}

void TableFileLines::makePiece(int piece, Bytes& bytes) const {
    writeRows(table_, piece * rowsPerPiece_, std::min(rows_, (piece + 1) * rowsPerPiece_), bytes);
}

// On the second thread: its pieces in order, each handed over when made.
void TableFileLines::makeAhead() {
    for (int k = 1; k < pieces_; ++k) {
        if (!madeAhead(k)) continue;
        {
            std::lock_guard lock(mutex_);
            if (stop_) return;
        }
        Piece made;
        try {
            made.bytes = std::make_unique<Bytes>();
            makePiece(k, *made.bytes);
        } catch (...) {
            made.failure = std::current_exception();
        }
        made.made = true;
        {
            std::lock_guard lock(mutex_);
            ahead_[static_cast<std::size_t>(k)] = std::move(made);
        }
        made_.notify_one();
    }
}

std::string_view TableFileLines::next() {
    const int k = next_++;
    if (k < 0) return header_;
    if (!ahead_.empty() && k > 0 && k <= pieces_) {
        std::lock_guard lock(mutex_);
        ahead_[static_cast<std::size_t>(k - 1)].bytes.reset();  // written by now
    }
    if (k >= pieces_) return {};
    if (!ahead_.empty() && madeAhead(k)) {
        std::unique_lock lock(mutex_);
        Piece& piece = ahead_[static_cast<std::size_t>(k)];
        made_.wait(lock, [&] { return piece.made; });
        if (piece.failure) std::rethrow_exception(piece.failure);
        return piece.bytes->view();
    }
    own_->clear();
    makePiece(k, *own_);
    return own_->view();
}

}  // namespace kestrova
