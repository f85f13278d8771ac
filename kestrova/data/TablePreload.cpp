#include "data/TablePreload.h"

#include <system_error>

#include "data/TableFile.h"
#include "support/Files.h"

namespace kestrova {
namespace {

std::vector<ColumnDef> columnsOf(const MemTable& table) {
    std::vector<ColumnDef> columns;
    for (int c = 0; c < table.columnCount(); ++c) columns.push_back(table.column(c));
    return columns;
}

}  // namespace

TablePreload::TablePreload(const MemTable& like, std::string path)
    : path_(std::move(path)), rows_(std::make_unique<MemTable>(like.name(), columnsOf(like))) {
    try {
        reading_ = std::async(std::launch::async, [this] { return read(); });
    } catch (const std::system_error&) {
        // No thread to be had: start-up reads the file itself.
    }
}

TablePreload::~TablePreload() {
    if (reading_.valid()) reading_.wait();
}

std::optional<TablePreload::FileMark> TablePreload::markOf(const std::string& path) {
    std::error_code ec;
    const auto where = toPath(path);
    FileMark mark{std::filesystem::file_size(where, ec), {}};
    if (ec) return std::nullopt;
    mark.written = std::filesystem::last_write_time(where, ec);
    if (ec) return std::nullopt;
    return mark;
}

// On the reading thread: touches only rows_ and mark_, and no file but to read it.
bool TablePreload::read() {
    try {
        const std::optional<FileMark> before = markOf(path_);
        if (!before) return false;
        const std::string bytes = readWholeFile(path_);
        if (bytes.size() != before->size || markOf(path_) != before) return false;
        LoadTableText(*rows_, bytes);
        if (!rows_->isOpen() || !rows_->extraColumns().empty()) return false;
        mark_ = before;
        return true;
    } catch (...) {
        return false;  // LoadTableFile reads it again and says what is wrong
    }
}

bool TablePreload::takeInto(MemTable& table, const std::string& path) {
    if (!reading_.valid()) return false;
    if (!reading_.get() || path != path_ || markOf(path_) != mark_) return false;
    table.takeRows(*rows_);
    table.setIncompleteSource({});
    table.setExtraColumns({});
    return true;
}

}  // namespace kestrova
