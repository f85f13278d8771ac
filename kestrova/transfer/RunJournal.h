#pragma once
// The run journal: what a transfer is about to take from one terminal, written durably before
// the terminal's records are loaded (a terminal marks its new records as read when they are
// loaded) and removed once that device's lines are on disk. A journal found when a run starts
// means that the run before it died with that device in hand: see recoverDeadRun.

#include <cstdint>
#include <optional>
#include <string>

#include "program/ProgramContext.h"
#include "transfer/DeviceTransferItem.h"
#include "transfer/TransferRules.h"

namespace kestrova {

struct RunJournal {
    // The device, as the run connected it and made its lines (RecId and progress not kept).
    DeviceTransferItem device;
    std::string EntryText, ExitText;  // UTF-8, as in the settings
    DateBounds bounds;
    // What the terminal reported before the records were loaded: the whole log's count and,
    // when only new records were read, how many of them there were (-1: not reported).
    bool wholeLog = false;
    std::int64_t logCount = 0;
    std::int64_t unreadCount = -1;
    // The files and their sizes before the device's first line; an empty backup path: the run
    // had no backup file.
    std::string outputPath;
    std::int64_t outputSize = 0;
    std::string backupPath;
    std::int64_t backupSize = 0;
};

// ProgramFolder + "Aktarim.yarim".
std::string runJournalPath(const ProgramContext& context);

// Writes the journal atomically and durably. Throws Error.
void writeRunJournal(const std::string& path, const RunJournal& journal);
// The journal, or none when there is no file. Throws Error for one that cannot be read.
std::optional<RunJournal> readRunJournal(const std::string& path);
// Removes the journal durably. Throws Error.
void clearRunJournal(const std::string& path);

}  // namespace kestrova
