#pragma once
// The run journal: one entry per device in hand, in the folder "Yarim" of the program folder.
// The order of the steps and of the recoveries is RunProtocol's (RunProtocol.h); this file keeps
// one entry and its spool.
//
// A terminal marks its new records as read when they are loaded, so the protocol of one device
// is:
//   begin  - the entry (the device, how its lines are made, the terminal's counts before the
//            load) is durable before the records are loaded;
//   taken  - the device's lines are durable in its spool file (a text file of the lines, beside
//            the entry) and the entry names the output and backup files and their sizes,
//            before any line goes to either file;
//   done   - both files hold the lines and are flushed: the entry and then the spool go.
// An entry found when a run starts belongs to a run that was cut off; see RunProtocol.h. Only the
// short time between the load and the spool's flush needs the terminal again.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "program/ProgramContext.h"
#include "support/Files.h"
#include "transfer/DeviceTransferItem.h"
#include "transfer/TransferRules.h"

namespace kestrova {

// One of the two files of an entry and how far the lines have gone into it.
struct JournalFile {
    // sizeBefore of a device read beside others whose lines go in before its own: where its
    // lines go is measured when its turn comes, and none of them is in the file until then.
    static constexpr std::int64_t kAtItsTurn = -1;

    std::string path;             // empty: the run had no such file
    std::int64_t sizeBefore = 0;  // its size before the device's first line, or kAtItsTurn
    bool breakBefore = false;     // lines go after a CR LF (the file ended without one)
    bool placed = false;          // the device's lines are in it, flushed
    // The first lines of the spool that are in the file before `sizeBefore` (other writers'
    // lines came between them and the rest).
    std::int64_t linesBefore = 0;

    bool positioned() const { return sizeBefore != kAtItsTurn; }
};

struct JournalEntry {
    enum class State { Begun, Taken };
    State state = State::Begun;
    // The device, as the run connected it and made its lines (RecId and progress not kept).
    DeviceTransferItem device;
    std::string EntryText, ExitText;  // UTF-8, as in the settings
    DateBounds bounds;
    // The whole log was read (nothing marked on the terminal) or only the new records, of which
    // the terminal reported `unreadCount` of `logCount` before the load.
    bool wholeLog = false;
    std::int64_t logCount = 0;
    std::int64_t unreadCount = 0;
    // Of those new records, how many are in the spool or the files already (a device broken off
    // in the middle keeps what it gave; the rest is read again from the terminal).
    std::int64_t recordsDone = 0;
    // Taken: once the spool's lines are placed, records remain to be read again (Begun then).
    bool moreOnTerminal = false;
    // Taken: the spool's lines and bytes, and the two files.
    std::int64_t spoolLines = 0;
    std::int64_t spoolBytes = 0;
    JournalFile output, backup;
    // Begun, from a journal of an earlier version that wrote straight into the files: their
    // sizes before the device (its lines may be in them already).
    std::optional<JournalFile> earlierOutput, earlierBackup;
    // The program folder whose run wrote the entry (an entry copied from another folder is not
    // this folder's to finish).
    std::string programFolder;
};

// One device's entry and its spool, and the steps of its protocol. Every step is durable when
// it returns and throws Error when it cannot be made so.
class DeviceJournal {
  public:
    // Writes a new entry (state Begun) for the device.
    static DeviceJournal begin(const ProgramContext& context, const JournalEntry& entry);
    // The entry at `path` (read by readJournalEntries).
    DeviceJournal(std::string entryPath, JournalEntry entry);

    // Appends lines (each followed by CR LF, Windows-1254) to the spool, which starts empty for
    // this journal object; they are durable only once taken() has returned.
    void spool(std::string_view lines);
    // Appends the last `lines` to the spool, flushes it, and then writes the entry as Taken with
    // the files it names.
    // `moreOnTerminal` (a device broken off in the middle, new records): the lines come from the
    // next `recordsDone` of the terminal's records, and more remain on the terminal.
    void taken(std::string_view lines, std::int64_t lineCount, const JournalFile& output,
               const JournalFile& backup, bool moreOnTerminal = false,
               std::int64_t recordsDone = 0);
    // For an entry taken with its files at kAtItsTurn: the files' positions, measured under
    // their locks just before the first line goes in.
    void positioned(const JournalFile& output, const JournalFile& backup);
    // Notes which of the two files have the lines (the others are still to get them), in one
    // write; nothing when neither.
    void placed(bool output, bool backup);
    // Notes that the rest of the lines of one file go at `sizeBefore` in form `breakBefore`, after
    // other writers' lines, the first `linesBefore` being in it already.
    void movedOn(bool output, std::int64_t sizeBefore, bool breakBefore, std::int64_t linesBefore);
    // For a device broken off in the middle, once the lines it gave are placed: the entry goes
    // back to Begun, for the records after the first `recordsDone` (kept in the entry).
    void continueOnTerminal();
    // Removes the entry, then the spool.
    void done();

    const JournalEntry& entry() const { return entry_; }
    const std::string& entryPath() const { return entryPath_; }
    std::string spoolPath() const;
    // The spool's lines; throws Error when it is missing or not what the entry says.
    std::string readSpool() const;
    // The spool's lines in pieces of whole lines, in order, without holding the whole spool.
    // Throws Error when it cannot be read.
    void readSpoolPieces(const std::function<void(std::string_view)>& each) const;
    // What a damaged spool still holds: its whole lines that are this device's, and how many of
    // the lines the entry names could not be found so. Throws Error when it cannot be read.
    std::string readDamagedSpool(std::int64_t& missing) const;

  private:
    void write();
    void cutSpool() noexcept;

    std::string entryPath_;
    JournalEntry entry_;
    std::optional<AppendFile> spoolFile_;
};

// ProgramFolder + "Yarim".
std::string journalFolder(const ProgramContext& context);

// The entries of runs that were cut off, in the order they were written. An entry that cannot
// be read is moved aside (its name + ".bozuk") and said in `damaged`; it never stops a run. An
// entry of another program folder is left alone and said. A journal of the earlier version
// ("Aktarim.yarim") becomes an entry of its own, with every size it knew. A spool whose entry is
// gone is removed when the output file holds every line of it (the run was cut off between
// removing the entry and the spool); otherwise it is kept aside as "<name>.sahipsiz" and said
// with its line count in `lost`. Temporaries that a killed entry write left are removed.
struct JournalEntries {
    std::vector<DeviceJournal> entries;
    std::vector<std::string> damaged;  // texts for the operator
    std::vector<std::string> lost;     // lines that may be in no file: texts for the operator
};
JournalEntries readJournalEntries(const ProgramContext& context);

// The lines of a spool's text, each without its CR LF.
std::vector<std::string_view> splitLines(std::string_view spool);

// The devices (name and numbers) whose entries are left, without changing anything. An entry
// that names no device stands for every device (number -1, its file's name as the name), unless
// it was set aside as damaged and said then.
std::vector<DeviceTransferItem> unfinishedTransfers(const ProgramContext& context);

// True when an entry of that device (by device and machine number), or one that cannot be read,
// is left: its records may be in no file yet.
bool hasUnfinishedTransfer(const ProgramContext& context, std::int32_t cihazNo,
                           std::int32_t makineNo);

}  // namespace kestrova
