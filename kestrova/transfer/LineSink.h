#pragma once
// Lines appended to a text file: the bytes already in the file stay as they are. When the file
// ends without a line break, each new line goes on a line of its own after a CR LF and the file
// again ends without one; otherwise each line is followed by CR LF. Lines are collected and
// written in large pieces; flush() writes them and makes them durable on disk.
//
// No byte is written twice: after a failed write the sink knows how much of the piece reached
// the file and goes on from there. cutToWholeLines() takes back a line that a failure tore.

#include <cstdint>
#include <string>
#include <string_view>

#include "support/Files.h"

namespace kestrova {

class LineSink {
  public:
    // Opens (or creates) the file for appending; throws Error when it cannot.
    explicit LineSink(const std::string& path);

    // `line` is Windows-1254 text without a line break. May write to the file (throws Error).
    void add(std::string_view line);
    // Whole line encodings, each "line" CR LF (Windows-1254), as add() of each line would give
    // them. May write to the file (throws Error).
    void addLines(std::string_view lines);
    // Writes what is collected and flushes the file to disk. Throws Error.
    void flush();
    // Cuts the file back to the end of the last whole line that reached it, dropping what is
    // still collected. For a file that failed; it never throws (it tries its best).
    void cutToWholeLines() noexcept;

    // See AppendFile::lockForWriting.
    void lockForWriting(long long waitMs) { file_.lockForWriting(waitMs); }

    const std::string& path() const { return file_.path(); }
    // Bytes of the file, collected lines not included.
    std::int64_t size() const { return file_.size(); }
    // True when new lines go after a CR LF (the file did not end with a line break).
    bool breakBefore() const { return !endsWithBreak_; }

    // The size of the pieces written while lines are collected (tests make it small).
    static void setPieceSize(std::size_t bytes);

  private:
    void writePending();

    AppendFile file_;
    bool endsWithBreak_;
    std::string buffer_;        // whole line encodings; buffer_[0] starts a line
    std::size_t written_ = 0;   // bytes of buffer_ already in the file (after a failed write)
    std::int64_t bufferStart_;  // file offset of buffer_[0]
};

// The bytes one line adds to a file: CR LF before it (breakBefore) or after it.
void appendLineEncoding(std::string& out, std::string_view line, bool breakBefore);

}  // namespace kestrova
