#pragma once
// The one writer of an output or backup file for a whole run: the transfer, the recovery of
// earlier runs and whole-log runs all append through it.
//
// The file is opened, its writer's lock taken (another program folder's run that writes the same
// file waits), and only then measured: its size and last byte are what the lock found, never what
// another writer held before it. The bytes already in the file stay as they are. When the file
// ends without a line break, each new line goes on a line of its own after a CR LF and the file
// again ends without one; otherwise each line is followed by CR LF. Lines are collected and
// written in large pieces; flush() makes them durable. A file this object created has its name
// made durable too (its folder is flushed once).
//
// No byte is written twice: after a failed write the target knows how much of the piece reached
// the file and goes on from there. It cuts back only bytes it wrote itself, and only when the
// file's size is still the one it left.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "support/FileSystem.h"

namespace kestrova {

class AppendTarget {
  public:
    // Opens (or creates) the file and takes it for this writer alone, waiting up to `waitMs` for
    // another run that holds it. Throws Error when it cannot be opened, or the wait runs out.
    AppendTarget(std::string path, long long waitMs);
    ~AppendTarget();
    AppendTarget(const AppendTarget&) = delete;
    AppendTarget& operator=(const AppendTarget&) = delete;

    // Before a device's lines: when the path no longer names the file held (payroll renamed or
    // removed it), the path is opened and taken anew; then the file is measured again. Writes
    // what is collected first. Throws Error.
    void measure();

    // Whole line encodings, each "line" CR LF (Windows-1254), in this file's form. May write to
    // the file (throws Error).
    void addLines(std::string_view lines);
    // Writes what is collected and flushes the file to disk. Throws Error.
    void flush();
    // Writes what is collected, without waiting for the disk (flush() follows). Throws Error.
    void writeCollected() { writePending(); }
    // Cuts the file back to the end of the last whole line that reached it, dropping what is
    // still collected, when the file's size is still what this writer left. For a file that
    // failed; it never throws (what is left is cut by the next run's recovery).
    void cutToWholeLines() noexcept;

    // For a recovery: the bytes from `offset` to the end as measured. Throws Error.
    std::string readFrom(std::int64_t offset) const;
    // For a recovery: cuts a torn tail that a run of this program left at the end (never anything
    // else: the caller has matched it) back to `size`, when the file is still as measured.
    // Throws Error.
    void cutTail(std::int64_t size);

    const std::string& path() const { return path_; }
    // Bytes of the file as measured, and every byte written since; collected lines not included.
    std::int64_t size() const { return size_; }
    // True when new lines go after a CR LF (the file does not end with a line break).
    bool breakBefore() const { return !endsWithBreak_; }

    // The size of the pieces written while lines are collected (tests make it small).
    static void setPieceSize(std::size_t bytes);

  private:
    void open();
    void measureNow();
    void writePending();
    // Writes whole lines at once, with nothing collected before them.
    void writeDirectly(std::string_view piece);
    void requireUnchanged() const;

    std::string path_;
    long long waitMs_;
    std::unique_ptr<FileSystem::File> file_;
    FileIdentity identity_;
    std::int64_t size_ = 0;
    bool endsWithBreak_ = true;
    std::string buffer_;            // whole line encodings; buffer_[0] starts a line
    std::size_t written_ = 0;       // bytes of buffer_ already in the file (after a failed write)
    std::int64_t bufferStart_ = 0;  // file offset of buffer_[0]
    std::int64_t measuredAt_ = 0;   // the size measured last: nothing before it is this writer's
};

// The bytes one line adds to a file: CR LF before it (breakBefore) or after it.
void appendLineEncoding(std::string& out, std::string_view line, bool breakBefore);

// The lock's wait ran out: another program folder's run writes the file.
std::string fileBusyText(const std::string& path);

}  // namespace kestrova
