#pragma once
// The bytes of a table file as the save writes them: a piece at a time, the header first, then
// the lines of some thousands of rows each, so that each piece is on its way to the disk while
// the next is made. On a large table the program's background thread makes pieces beside the
// caller, who writes them all. The table is only read: a row being edited is completed first,
// and the current row is the same again when the lines end.

#include <exception>
#include <memory>
#include <string>
#include <string_view>

#include "data/MemTable.h"

namespace kestrova {

class TableFileLines {
  public:
    explicit TableFileLines(MemTable& table);
    // Waits for the background thread to leave its piece; never throws.
    ~TableFileLines();
    TableFileLines(const TableFileLines&) = delete;
    TableFileLines& operator=(const TableFileLines&) = delete;

    // The next piece, empty after the last; valid until the next call.
    std::string_view next();

    class Bytes;  // a piece's bytes as they are made

  private:
    struct Piece;
    struct Shared;
    // The lines of piece number `piece` (from 0) at the end of `bytes`.
    void makePiece(int piece, Bytes& bytes) const;
    bool makeNextPiece();

    MemTable& table_;
    RowWalk walk_;
    std::string header_;
    int rows_ = 0, rowsPerPiece_ = 1, pieces_ = 0;
    int next_ = -1;                   // the piece next() gives next; -1: the header
    std::unique_ptr<Bytes> own_;      // a small table's one piece
    std::shared_ptr<Shared> shared_;  // a large table's pieces, made by both threads
};

}  // namespace kestrova
