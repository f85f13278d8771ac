#pragma once
// The table file: one table as Windows-1254 text, a header line of column names, one line per
// row, fields separated by TAB, every line ended by CR LF, no quoting of any kind.

#include <string>
#include <string_view>

#include "data/MemTable.h"

namespace kestrova {

// Writes every row of the table to `path`, replacing the file atomically. A table that is not
// open writes nothing. A row being edited is completed first. Throws Error when the file cannot
// be written (the old file then stays whole), and refuses to write over a file that the table
// could not load whole (see MemTable::incompleteSource). When the file has columns with values
// that the table lacks (MemTable::extraColumns), its original is first kept beside it, once:
// the copy's path is returned (else an empty text) and extraColumnsKeptMessage says so.
std::string SaveTableFile(MemTable& table, const std::string& path);
std::string extraColumnsKeptMessage(const std::string& path, const std::string& columns,
                                    const std::string& copy);

// Replaces the rows of the table by those of the file (the table is opened). An empty file
// changes nothing. Header names that are no column of the table are read over. Throws Error
// when the file cannot be read (the table is unchanged) or when a line cannot be read: the rows
// before that line stay, the table stays usable, and the original file is kept beside it under
// a name ending in ".hatali", which the error text names. A file that exists but cannot be read
// or was read only in part marks the table so that no save replaces it.
void LoadTableFile(MemTable& table, const std::string& path);

// The text of a table file for the rows of the table, and the loading of such a text, without
// any file: LoadTableText throws Error naming the line that cannot be read.
std::string TableFileText(MemTable& table);
void LoadTableText(MemTable& table, std::string_view bytes);

}  // namespace kestrova
