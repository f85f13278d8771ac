#pragma once
// Placing the lines of a transfer that was cut off (a kill, a power cut, a full disk) into one of
// its files, without ever removing a byte that the transfer did not write.
//
// The entry says how long the file was before the device's first line (`sizeBefore`) and in
// which form its lines go (`breakBefore`: CR LF before each line, as in a file that ended without
// a line break). From there the file is read, under its writer's lock:
// - the device's lines that are already in it, whole and in order, stay;
// - a tail that is the transfer's own torn write (a true prefix of the next line it was writing,
//   NUL bytes that a power cut left where its bytes did not reach the disk, or both) is cut;
// - when other writers appended only whole lines after the device's own lines (or after its
//   torn write, which then stays where it is), those stay and the missing lines go at the end;
// - the lines still missing are appended and flushed.
// When the file holds anything else there (it was emptied, shortened or replaced, or the own
// lines are not found in order), nothing is cut and nothing appended: the lines that are nowhere
// in the file are returned as unplaced, for a file of their own.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "journal/AppendTarget.h"

namespace kestrova {

struct FilePlacement {
    std::int64_t alreadyThere = 0;  // lines found whole in the file
    std::int64_t appended = 0;      // lines appended now
    bool tornLineCut = false;       // the transfer's own torn tail was cut
    std::int64_t othersAfter = 0;   // whole lines that other writers appended after the own ones
    bool tornLeft = false;          // a torn write of the transfer's stays before those lines
    bool changedOutside = false;    // the file was shortened, emptied or replaced
    std::vector<std::string_view> unplaced;  // lines that are nowhere in the file
};

// Told, before lines are appended after other writers' lines, where they go now (the end of the
// file and its form) and how many of the lines are in place before that; made durable, it lets a
// recovery cut off meanwhile find them there.
using MovedOn = std::function<void(std::int64_t sizeBefore, bool breakBefore, std::int64_t placed)>;

// `lines` are Windows-1254 lines without their line break, in transfer order; `file` is the
// file's writer, holding its lock. Throws Error when the file cannot be read or written; what it
// appended before a failed write is taken back, so the file holds whole lines. With `flush`
// false the appended lines are written but not flushed: the caller flushes the file (and cuts it
// back to whole lines when that fails).
FilePlacement placeLines(AppendTarget& file, std::int64_t sizeBefore, bool breakBefore,
                         std::span<const std::string_view> lines, const MovedOn& movedOn,
                         bool flush = true);

// The lines that are nowhere in the file at `path` (read without opening it for writing; a file
// that is gone holds none), in order, each as often as it is missing.
FilePlacement linesNotIn(const std::string& path, std::span<const std::string_view> lines);

}  // namespace kestrova
