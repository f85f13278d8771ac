#pragma once
// A table file read on a thread of its own while the windows are built, so that start-up takes
// its rows at once instead of reading 100,000 lines itself.
//
// Only a file read whole, with no column the table lacks, and unchanged since it was read is
// taken. Anything else (a missing, unreadable, broken or changed file) is left to
// LoadTableFile as before, with its messages and the copies it keeps: the reading on the
// thread writes nothing and tells nothing.

#include <cstdint>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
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

    // Waits for the reading; when it read `path` whole and the file has not changed since, the
    // rows go into `table` (as LoadTableFile would have loaded them) and the answer is true.
    // False leaves `table` as it was. Once only.
    bool takeInto(MemTable& table, const std::string& path);

  private:
    struct FileMark {
        std::uintmax_t size = 0;
        std::filesystem::file_time_type written{};
        bool operator==(const FileMark&) const = default;
    };
    static std::optional<FileMark> markOf(const std::string& path);
    bool read();

    std::string path_;
    std::unique_ptr<MemTable> rows_;
    std::optional<FileMark> mark_;
    std::future<bool> reading_;
};

}  // namespace kestrova
