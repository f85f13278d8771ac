#pragma once
// Placing the lines of a transfer that was cut off (a kill, a power cut, a full disk) into one of
// its files, without ever removing a byte that the transfer did not write.
//
// The journal says how long the file was before the device's first line (`sizeBefore`) and in
// which form its lines go (`breakBefore`: CR LF before each line, as in a file that ended without
// a line break). From there the file is read: the device's lines that are already in it, whole
// and in order, stay; a last line that is a true prefix of the next line the transfer was writing,
// at the very end of the file, is its own torn line and is cut; the lines still missing are
// appended and flushed. When the file holds anything else there (it was emptied or shortened,
// another program appended to it), nothing is cut and nothing appended: the lines not yet in it
// are returned as unplaced, for a file of their own.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova {

struct FilePlacement {
    std::int64_t alreadyThere = 0;           // lines found whole in the file
    std::int64_t appended = 0;               // lines appended now
    bool tornLineCut = false;                // the transfer's own torn last line was cut
    bool changedOutside = false;             // the file was shortened or written by someone else
    std::vector<std::string_view> unplaced;  // lines that could not be placed with certainty
};

// `lines` are Windows-1254 lines without their line break, in transfer order. `waitMs`: how long
// to wait for another program's transfer that writes the same file. Throws Error when the file
// cannot be opened, read or written; what it appended before a failed write is taken back, so
// the file holds whole lines.
FilePlacement placeLines(const std::string& path, std::int64_t sizeBefore, bool breakBefore,
                         const std::vector<std::string_view>& lines, long long waitMs);

// The lines that a file already holds from `sizeBefore` on, without opening it for writing
// (a file that is gone holds none).
FilePlacement linesAlreadyIn(const std::string& path, std::int64_t sizeBefore, bool breakBefore,
                             const std::vector<std::string_view>& lines);

}  // namespace kestrova
