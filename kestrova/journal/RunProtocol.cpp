#include "journal/RunProtocol.h"

#include <algorithm>
#include <exception>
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

void RunProtocol::writeSpoolInto(const DeviceJournal& journal) {
    std::exception_ptr outputFailure;
    AppendTarget* backup = backup_;
    const auto backupFailed = [&](const Error& e) {
        backupFailedMidRun_ = true;
        failedBackupPath_ = backup->path();
        backup->cutToWholeLines();
        dropBackup(e.what());
        backup = nullptr;
    };
    journal.readSpoolPieces([&](std::string_view piece) {
        if (!outputFailure) try {
                output_->addLines(piece);
            } catch (...) {
                outputFailure = std::current_exception();
            }
        if (backup) try {
                backup->addLines(piece);
            } catch (const Error& e) {
                backupFailed(e);
            }
    });
    // Both files flushed side by side: a failure of one never keeps the other from its lines.
    std::optional<Error> backupFlushFailure;
    std::optional<std::thread> backupSide;
    if (backup)
        backupSide.emplace([&] {
            try {
                backup->flush();
            } catch (const Error& e) {
                backupFlushFailure = e;
            }
        });
    if (!outputFailure) try {
            output_->flush();
        } catch (...) {
            outputFailure = std::current_exception();
        }
    if (backupSide) backupSide->join();
    if (backupFlushFailure) backupFailed(*backupFlushFailure);
    if (outputFailure) {
        output_->cutToWholeLines();
        std::rethrow_exception(outputFailure);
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
        journal.placed(true);
        return;
    }
    if (journal.entry().moreOnTerminal)
        journal.continueOnTerminal();
    else
        journal.done();
}

}  // namespace kestrova
