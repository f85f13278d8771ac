#pragma once
// The protocol of one run's entries, the only place that decides the order of the steps, the
// positions recorded and the order of the recoveries. A run has one RunProtocol; it holds the
// one writer (AppendTarget) of each output and backup file for the whole run.
//
// A device's steps (see DeviceJournal.h for the entry itself):
//   begin(): the entry, with the device, the terminal's counts and the files' sizes, is durable
//            before the terminal's records are loaded;
//   take():  the device's lines are durable in its spool, and the entry records each file's
//            position, measured under its lock just then, before any line goes to either file;
//   place(): both files get the lines from the spool and are flushed; the entry goes (or stays
//            for a backup file that failed, or for the records still on the terminal).
// Recoveries (recover()) finish the entries that earlier runs left: every Taken entry whose
// positions are known first, in the order they were written; then the Begun ones, which need
// the terminal, and the Taken ones whose turn had not come, which both append at the end, in
// the order they were written. A file to which an entry still owes lines gets none of a
// later entry's, nor new ones, until they are in place.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "device/DeviceControl.h"
#include "journal/AppendTarget.h"
#include "journal/DeviceJournal.h"
#include "program/ProgramContext.h"

namespace kestrova {

class RunProtocol {
  public:
    // The device list's row of a device now (connection settings the operator may have
    // corrected since an entry was written), or none when it is gone.
    using CurrentDevice =
        std::function<std::optional<DeviceTransferItem>(const DeviceTransferItem&)>;

    // Makes the journal's folder when it is missing. Throws Error.
    RunProtocol(const ProgramContext& context, long long waitMs, CurrentDevice currentDevice);
    ~RunProtocol();

    // What the recovery of earlier runs did.
    struct Recovered {
        std::vector<std::string> reports;      // one text per entry, in order
        std::vector<JournalEntry> unfinished;  // entries that stay: their devices wait
        // Lines a terminal gave up that are in no file the run writes: an entry that stays with
        // a spool, a spool without its entry, lines in a side file. No run that leaves any is
        // a full success.
        bool linesOutside = false;
        std::int64_t outputLines = 0;  // lines the entries appended to the output file now
    };
    Recovered recover(DeviceControl& cc);

    // The file's writer for this run, opened and locked at its first use. Throws Error.
    AppendTarget& file(const std::string& path);
    // Why the file gets no new lines (an entry's earlier lines are not all in it); empty when
    // it may be written.
    std::string owed(const std::string& path) const;

    // The run's output file and the day's backup file (empty: none). The backup file that
    // cannot be opened is dropped, its error kept for the end of the run.
    void openRunFiles(const std::string& outputPath, const std::string& backupPath);
    const std::string& backupError() const { return backupError_; }
    // The path of the backup file that has every line of the run so far, else empty.
    std::string backupWritten() const;
    // The run writes nothing more to the backup file; `why` is said at the end.
    void dropBackup(const std::string& why);
    // True once a backup file failed while a device's lines went in: that entry stays for it.
    bool backupFailedMidRun() const { return backupFailedMidRun_; }

    // A device's steps, in this order. Each is durable when it returns and throws Error when it
    // cannot be made so.
    DeviceJournal begin(JournalEntry entry);
    // `lastPiece`: the lines not yet handed to journal.spool(). `moreOnTerminal` with
    // `recordsDone`: a device broken off in the middle (see DeviceJournal::taken). `itsTurn`:
    // every device before it in the run's order has its lines in the files, so the positions
    // measured now are where its lines go; otherwise the entry says that none of its lines is
    // in them yet, and position() measures them when its turn comes.
    void take(DeviceJournal& journal, std::string_view lastPiece, std::int64_t lineCount,
              bool moreOnTerminal = false, std::int64_t recordsDone = 0, bool itsTurn = true);
    // Once its turn has come, before place(): the entry records where its lines go, measured
    // under the files' locks now (nothing for an entry taken at its turn).
    void position(DeviceJournal& journal);
    // Both files get the spool's lines. The output file's failure is thrown after the backup
    // file is done, with the output file cut back to its last whole line; a backup file that
    // fails is dropped. Then the entry is done, or stays as the steps above say.
    void place(DeviceJournal& journal);

  private:
    AppendTarget* find(const std::string& path) const;
    void positions(JournalFile& output, JournalFile& backup, bool measured);
    void writeSpoolInto(const DeviceJournal& journal);

    const ProgramContext& context_;
    long long waitMs_;
    CurrentDevice currentDevice_;
    std::vector<std::unique_ptr<AppendTarget>> files_;
    std::vector<std::pair<std::string, std::string>> owed_;  // file, why
    AppendTarget* output_ = nullptr;
    AppendTarget* backup_ = nullptr;
    std::string backupError_;
    bool backupFailedMidRun_ = false;
    std::string failedBackupPath_;
};

}  // namespace kestrova
