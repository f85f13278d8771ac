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

// On the reading thread: touches only rows_ and bytes_, and no file but to read it.
bool TablePreload::read() {
    try {
        bytes_ = readWholeFile(path_);
        LoadTableText(*rows_, bytes_);
        return rows_->isOpen() && rows_->extraColumns().empty();
    } catch (...) {
        return false;  // LoadTableFile reads it again and says what is wrong
    }
}

bool TablePreload::takeInto(MemTable& table, const std::string& path) {
    if (!reading_.valid() || !reading_.get() || !samePath(path, path_)) return false;
    if (!fileHolds(path_, bytes_)) return false;  // changed since (or unreadable): read anew
    table.takeRows(*rows_);
    table.setIncompleteSource({});
    table.setExtraColumns({});
    table.markSaved();
    bytes_ = std::string();
    return true;
}

}  // namespace kestrova
