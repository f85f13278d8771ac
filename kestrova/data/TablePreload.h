#pragma once
// A table file read on a thread of its own while the windows are built, so that start-up takes
// its rows at once instead of reading 100,000 lines itself.
//
// Only a file read whole, with no column the table lacks, and byte for byte the same when it is
// taken is taken. Anything else (a missing, unreadable, broken or changed file) is left to
// LoadTableFile as before, with its messages and the copies it keeps: the reading on the
// thread writes nothing and tells nothing.

#include <future>
#include <memory>
#include <string>

#include "data/MemTable.h"

namespace kestrova {

class TablePreload {
  public:
    // Starts reading `path` into a table with the columns of `like`.
    TablePreload(const MemTable& like, std::string path);
    // Waits for the reading when it has not ended; never throws.
    ~TablePreload();
    TablePreload(const TablePreload&) = delete;
    TablePreload& operator=(const TablePreload&) = delete;

    // Waits for the reading; when it read `path` whole and the file still holds the same bytes,
    // the rows go into `table` (as LoadTableFile would have loaded them) and the answer is true.
    // False leaves `table` as it was. Once only.
    bool takeInto(MemTable& table, const std::string& path);

  private:
    bool read();

    std::string path_;
    std::unique_ptr<MemTable> rows_;
    std::string bytes_;  // what was read, to be compared when the rows are taken
    std::future<bool> reading_;
};

}  // namespace kestrova
