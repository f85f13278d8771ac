#include "journal/RunProtocol.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <thread>

#include "journal/Recovery.h"
#include "support/Error.h"
#include "support/Files.h"

namespace kestrova {

RunProtocol::RunProtocol(const ProgramContext& context, long long waitMs,
                         CurrentDevice currentDevice)
    : context_(context), waitMs_(waitMs), currentDevice_(std::move(currentDevice)) {
    // Made before any terminal is read, so that a journal folder found missing after a run that
    // was cut off was deleted.
    createFolderDurably(journalFolder(context_));
}

RunProtocol::~RunProtocol() = default;

AppendTarget* RunProtocol::find(const std::string& path) const {
    for (const auto& file : files_)
        if (samePath(file->path(), path)) return file.get();
    return nullptr;
}

AppendTarget& RunProtocol::file(const std::string& path) {
    if (AppendTarget* known = find(path)) return *known;
    files_.push_back(std::make_unique<AppendTarget>(path, waitMs_));
    return *files_.back();
}

std::string RunProtocol::owed(const std::string& path) const {
    if (path.empty()) return {};
    for (const auto& [file, why] : owed_)
        if (samePath(file, path))
            return "'" + path +
                   "' dosyasına önceki bir aktarımın satırları henüz yerine yazılamadı; onlar "
                   "yazılana kadar bu dosyaya başka satır eklenmez (" +
                   why + ")";
    return {};
}

RunProtocol::Recovered RunProtocol::recover(DeviceControl& cc) {
    JournalEntries left = readJournalEntries(context_);
    Recovered recovered;
    recovered.reports = std::move(left.damaged);
    for (std::string& lost : left.lost) recovered.reports.push_back(std::move(lost));
    recovered.linesOutside = !left.lost.empty();
    // Positions known first: a Taken entry's lines go where its run left them, before any Begun
    // entry appends at the end. Each kind in the order its entries were written.
    // Taken entries whose turn had not come (read beside other terminals) append at the end
    // from their spools as the Begun ones do, and with them in the order they were written:
    // the device list's order, as their run began them.
    std::stable_partition(left.entries.begin(), left.entries.end(), [](const DeviceJournal& j) {
        return j.entry().state == JournalEntry::State::Taken && j.entry().output.positioned();
    });
    for (DeviceJournal& journal : left.entries) {
        const JournalEntry& j = journal.entry();
        try {
            EntryRecovery done =
                recoverEntry(cc, journal, *this, context_.OutputFilePath, currentDevice_(j.device));
            recovered.reports.push_back(std::move(done.report));
            recovered.linesOutside = recovered.linesOutside || done.linesOutside;
            recovered.outputLines += done.outputLines;
        } catch (const Error& e) {
            recovered.reports.push_back(e.what());
            recovered.unfinished.push_back(j);
            // The records it took are in its spool or still marked read on the terminal: in no
            // file yet. A file it owes lines to gets no later lines until they are in place.
            recovered.linesOutside = true;
            if (j.state == JournalEntry::State::Taken) {
                if (!j.output.placed) owed_.emplace_back(j.output.path, e.what());
                if (!j.backup.placed && !j.backup.path.empty())
                    owed_.emplace_back(j.backup.path, e.what());
            } else if (j.earlierOutput) {
                // The earlier version wrote straight into the files: its lines, maybe a torn
                // one, are at their ends already.
                owed_.emplace_back(j.earlierOutput->path, e.what());
                if (j.earlierBackup && !j.earlierBackup->path.empty())
                    owed_.emplace_back(j.earlierBackup->path, e.what());
            }
        }
    }
    return recovered;
}

void RunProtocol::openRunFiles(const std::string& outputPath, const std::string& backupPath) {
    output_ = &file(outputPath);
    if (const std::string why = owed(backupPath); !why.empty()) {
        dropBackup(why);
        return;
    }
    try {
        backup_ = &file(backupPath);
    } catch (const Error& e) {
        backupError_ = e.what();
    }
}

std::string RunProtocol::backupWritten() const {
    return backup_ ? backup_->path() : std::string();
}

void RunProtocol::dropBackup(const std::string& why) {
    backupError_ = why;
    backup_ = nullptr;
}

namespace {

// Where the next lines go in the file, measured under its lock now.
JournalFile placeOf(AppendTarget& file) {
    file.measure();
    return {file.path(), file.size(), file.breakBefore()};
}

}  // namespace

DeviceJournal RunProtocol::begin(JournalEntry entry) {
    entry.output = placeOf(*output_);
    entry.backup = JournalFile{};
    if (backup_) {
        try {
            entry.backup = placeOf(*backup_);
        } catch (const Error& e) {
            dropBackup(e.what());
        }
    }
    return DeviceJournal::begin(context_, entry);
}

namespace {

JournalFile atItsTurn(const AppendTarget& file) {
    JournalFile f;
    f.path = file.path();
    f.sizeBefore = JournalFile::kAtItsTurn;
    return f;
}

}  // namespace

void RunProtocol::positions(JournalFile& output, JournalFile& backup, bool measured) {
    output = measured ? placeOf(*output_) : atItsTurn(*output_);
    backup = JournalFile{};
    if (!backup_ && backupFailedMidRun_) {
        // Read beside a device whose backup file failed: that device's entry stays for the
        // backup file, and so does this one's, which the next run places at its end.
        backup.path = failedBackupPath_;
        backup.sizeBefore = JournalFile::kAtItsTurn;
        return;
    }
    if (backup_) {
        try {
            backup = measured ? placeOf(*backup_) : atItsTurn(*backup_);
        } catch (const Error& e) {
            dropBackup(e.what());
        }
    }
}

void RunProtocol::take(DeviceJournal& journal, std::string_view lastPiece, std::int64_t lineCount,
                       bool moreOnTerminal, std::int64_t recordsDone, bool itsTurn) {
    JournalFile output, backup;
    positions(output, backup, itsTurn);
    journal.taken(lastPiece, lineCount, output, backup, moreOnTerminal, recordsDone);
}

void RunProtocol::position(DeviceJournal& journal) {
    if (journal.entry().output.positioned()) return;
    JournalFile output, backup;
    positions(output, backup, true);
    journal.positioned(output, backup);
}

namespace {

// The spool's lines into one file, which is then flushed. A failure of the file is kept in
// `fileFailure`; one of reading the spool is thrown.
void fillFromSpool(const DeviceJournal& journal, AppendTarget& file,
                   std::exception_ptr& fileFailure) {
    journal.readSpoolPieces([&](std::string_view piece) {
        if (fileFailure) return;
        try {
            file.addLines(piece);
        } catch (...) {
            fileFailure = std::current_exception();
        }
    });
    if (!fileFailure) try {
            file.flush();
        } catch (...) {
            fileFailure = std::current_exception();
        }
}

std::string textOf(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "bilinmeyen hata";
    }
}

}  // namespace

void RunProtocol::writeSpoolInto(const DeviceJournal& journal) {
    // Each file is filled and flushed on a thread of its own, reading the spool itself (it is in
    // the page cache still): a failure of one never keeps the other from its lines.
    std::exception_ptr outputFailure, backupFailure, spoolFailure, backupSpoolFailure;
    AppendTarget* backup = backup_;
    std::optional<std::thread> backupSide;
    if (backup)
        backupSide.emplace([&] {
            try {
                fillFromSpool(journal, *backup, backupFailure);
            } catch (...) {
                backupSpoolFailure = std::current_exception();
            }
        });
    try {
        fillFromSpool(journal, *output_, outputFailure);
    } catch (...) {
        spoolFailure = std::current_exception();
    }
    if (backupSide) backupSide->join();
    if (!spoolFailure) spoolFailure = backupSpoolFailure;
    if (backupFailure) {
        backupFailedMidRun_ = true;
        failedBackupPath_ = backup->path();
        backup->cutToWholeLines();
        dropBackup(textOf(backupFailure));
    } else if (spoolFailure && backup) {
        backup->cutToWholeLines();
    }
    if (outputFailure || spoolFailure) {
        output_->cutToWholeLines();
        std::rethrow_exception(outputFailure ? outputFailure : spoolFailure);
    }
}

void RunProtocol::place(DeviceJournal& journal) {
    try {
        writeSpoolInto(journal);
    } catch (const std::exception& e) {
        throw Error(withFullStop(e.what()) + " Cihazın bu aktarımda alınan satırları '" +
                    journal.spoolPath() +
                    "' dosyasında güvende; sorun giderildiğinde bir sonraki aktarım onları çıktı "
                    "ve yedek dosyasına yazar.");
    }
    if (backupFailedMidRun_ && !journal.entry().backup.path.empty()) {
        // The output file has every line; the entry stays for the backup file.
        journal.placed(true, false);
        return;
    }
    if (journal.entry().moreOnTerminal)
        journal.continueOnTerminal();
    else
        journal.done();
}

}  // namespace kestrova
