#pragma once
// Lines appended to a text file: the bytes already in the file stay as they are. When the file
// ends without a line break, each new line goes on a line of its own after a CR LF and the file
// again ends without one; otherwise each line is followed by CR LF. Lines are collected and
// written in large pieces; flush() writes them and makes them durable on disk.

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
    // Writes what is collected and flushes the file to disk. Throws Error.
    void flush();
    const std::string& path() const { return file_.path(); }

  private:
    static constexpr std::size_t kWriteSize = 1 << 20;

    AppendFile file_;
    bool endsWithBreak_;
    std::string buffer_;
};

}  // namespace kestrova
