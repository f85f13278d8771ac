#include "transfer/AttendanceTransfer.h"

#include <algorithm>
#include <exception>
#include <thread>
#include <vector>

#include "device/ConnectCurrentDevice.h"
#include "device/DeviceNames.h"
#include "support/Clock.h"
#include "support/Cp1254.h"
#include "support/Error.h"
#include "support/FileLock.h"
#include "support/Files.h"
#include "support/Text.h"
#include "transfer/LinePlacement.h"
#include "transfer/LineSink.h"
#include "transfer/Recovery.h"
#include "transfer/RunJournal.h"
#include "transfer/RunLog.h"
#include "transfer/RunReport.h"
#include "transfer/TransferLine.h"

namespace kestrova {
namespace {

// Marks a run as under way for its whole length.
class RunningFlag {
  public:
    explicit RunningFlag(bool& flag) : flag_(flag) {
        if (flag_) throw Error("Bir aktarım zaten sürüyor; bitmesini bekleyin");
        flag_ = true;
    }
    ~RunningFlag() { flag_ = false; }

  private:
    bool& flag_;
};

// Sets one column of every row, with one redraw at the end.
void setEveryRow(MemTable& table, const char* column, auto&& set) {
    const int index = table.fieldIndex(column);
    {
        RowWalk walk(table);
        for (table.first(); !table.eof(); table.next()) {
            table.edit();
            set(index);
            table.post();
        }
    }
    table.refresh();
}

std::vector<DeviceTransferItem> buildWorkList(MemTable& table) {
    std::vector<DeviceTransferItem> items;
    for (table.first(); !table.eof(); table.next()) {
        if (table.asInteger("Isaret") != 1) continue;
        DeviceTransferItem item;
        item.RecId = table.recId();
        item.CihazNo = table.asInteger("CihazNo");
        item.CihazAdi = table.asText("CihazAdi");
        item.MakineNo = table.asInteger("MakineNo");
        item.BaglantiTipi = table.asInteger("BaglantiTipi");
        item.IPAdres = std::string(utf8Prefix(table.asText("IPAdres"), 20));
        item.Port = table.asInteger("Port");
        item.PasswordValue = passwordValue(table.asText("Parola"));
        item.GCTip = table.asInteger("GCTip");
        items.push_back(std::move(item));
    }
    return items;
}

}  // namespace

bool connectTransferItem(DeviceControl& cc, const DeviceTransferItem& item) {
    switch (item.BaglantiTipi) {
        case 1:
            return cc.ConnectNetwork(item.MakineNo, item.IPAdres, item.Port, item.PasswordValue);
        case 2:
            return cc.ConnectSerial(item.MakineNo, item.Port, item.BaudRate);
        case 3:
            return cc.ConnectSerial(item.MakineNo, 0, kSerialBaudRate);
        default:
            return false;
    }
}

namespace {

// The output and backup files of a run. The output file must open; a backup file that cannot
// be opened or written is dropped (cut back to its last whole line) and its error kept for the
// end of the run. A failure of one file never keeps the other from getting its lines.
class RunFiles {
  public:
    // Each file is taken for this run alone (another program folder's transfer that writes the
    // same file waits up to `waitMs`).
    RunFiles(const std::string& outputPath, const std::string& backupPath, long long waitMs)
        : output_(outputPath) {
        output_.lockForWriting(waitMs);
        try {
            backup_.emplace(backupPath);
            backup_->lockForWriting(waitMs);
        } catch (const Error& e) {
            backupError_ = e.what();
            backup_.reset();
        }
    }

    // Both files get `lines` (whole line encodings of a spool, "line" CR LF each) and what they
    // hold on disk, written and flushed side by side; the output file's failure is thrown after
    // the backup file is done, with the output file cut back to its last whole line.
    void flush(std::string_view lines = {}) {
        std::exception_ptr outputFailure, backupFailure;
        std::optional<std::thread> backupSide;
        if (backup_)
            backupSide.emplace([&] {
                try {
                    backup_->addLines(lines);
                    backup_->flush();
                } catch (...) {
                    backupFailure = std::current_exception();
                }
            });
        try {
            output_.addLines(lines);
            output_.flush();
        } catch (...) {
            outputFailure = std::current_exception();
            output_.cutToWholeLines();
        }
        if (backupSide) backupSide->join();
        if (backupFailure) {
            try {
                std::rethrow_exception(backupFailure);
            } catch (const Error& e) {
                dropBackup(e);
            }
        }
        if (outputFailure) std::rethrow_exception(outputFailure);
    }

    // Where the next device's lines go in each file, for its journal entry.
    JournalFile outputPlace() const {
        return {output_.path(), output_.size(), output_.breakBefore()};
    }
    JournalFile backupPlace() const {
        return backup_ ? JournalFile{backup_->path(), backup_->size(), backup_->breakBefore()}
                       : JournalFile{};
    }
    const std::string& outputPath() const { return output_.path(); }
    // The path of the backup file that had every line of the run, else empty.
    std::string backupWritten() const { return backup_ ? backup_->path() : std::string(); }
    // The backup file's size and path; an empty path when the backup was dropped.
    std::string backupPath() const { return backup_ ? backup_->path() : std::string(); }
    const std::string& backupError() const { return backupError_; }
    // True once a backup file that was being written failed: the journal of the device in hand
    // must then stay, so that the next run gives the backup file the lines it lacks.
    bool backupFailedMidRun() const { return backupFailedMidRun_; }

    // The run writes nothing to the backup file; `why` is said at the end.
    void dropBackup(const std::string& why) {
        backupError_ = why;
        backup_.reset();
    }

  private:
    void dropBackup(const Error& e) {
        backupError_ = e.what();
        backupFailedMidRun_ = true;
        backup_->cutToWholeLines();
        backup_.reset();
    }

    bool backupFailedMidRun_ = false;

    LineSink output_;
    std::optional<LineSink> backup_;
    std::string backupError_;
};

struct RunState {
    ProgramContext& context;
    DeviceControl& cc;
    Ui& ui;
    const TransferOptions& options;
    DateBounds bounds;
    RunFiles& files;
    // Devices whose entry of a run that was cut off could not be finished: they wait for it.
    const std::vector<JournalEntry>& unfinished;
    bool& terminalRead;  // set before the run loads a terminal's records
    TransferOutcome& outcome;
    bool stopAfterDevice = false;
};

// The row shows the status, and the item keeps it for the run log.
void setStatus(RunState& run, DeviceTransferItem& item, const char* text) {
    item.Status = text;
    SetDeviceStatusText(run.context.DataModul.CihazTable, run.ui, item.RecId, text);
}

// The journal entry of a device about to be read; for new records with the terminal's counts,
// which must be known: without them a recovery could not tell which records the run took.
JournalEntry journalEntryFor(RunState& run, const DeviceTransferItem& item, bool yedekAl,
                             std::int32_t& total) {
    JournalEntry entry;
    entry.device = item;
    entry.EntryText = run.context.EntryText;
    entry.ExitText = run.context.ExitText;
    entry.bounds = run.bounds;
    entry.wholeLog = yedekAl;
    entry.output.path = run.files.outputPath();
    entry.backup.path = run.files.backupPath();
    if (yedekAl) {
        // Nothing is marked on the terminal: the count is only for the progress.
        if (!run.cc.GetDeviceStatus(item.MakineNo, 8, total)) total = 0;
        entry.logCount = total;
        return entry;
    }
    std::int32_t unread = 0, whole = 0;
    if (!run.cc.GetDeviceStatus(item.MakineNo, 6, unread) ||
        !run.cc.GetDeviceStatus(item.MakineNo, 8, whole))
        throw Error(deviceName(item) +
                    " cihazı kayıt sayısını bildirmedi; kayıtları okunmadı, cihazda duruyor. "
                    "Aktarımı yeniden başlatın");
    entry.logCount = whole;
    entry.unreadCount = unread;
    total = unread;
    return entry;
}

// The size of the pieces written to a device's spool while its records are read.
constexpr std::size_t kSpoolPiece = 1 << 20;

// A device broken off in the middle: its lines so far are spooled and placed, and the entry
// stays for the records after the `fetched` ones, unless the whole log was read (nothing is
// marked on the terminal then, nothing to read again).
void keepWhatWasGiven(RunState& run, DeviceJournal& journal, std::string_view spool,
                      std::size_t spooled, std::int64_t lines, bool wholeLog,
                      std::int64_t fetched) {
    journal.taken(spool.substr(spooled), lines, run.files.outputPlace(), run.files.backupPlace(),
                  !wholeLog, fetched);
    run.files.flush(spool);
    if (wholeLog)
        journal.done();
    else
        journal.continueOnTerminal();
}

void transferRecords(RunState& run, DeviceTransferItem& item, bool yedekAl) {
    MemTable& table = run.context.DataModul.CihazTable;
    run.cc.SetReadMark(!yedekAl);
    std::int32_t total = 0;
    DeviceJournal journal =
        DeviceJournal::begin(run.context, journalEntryFor(run, item, yedekAl, total));
    if (total < 1) total = 1;
    run.terminalRead = true;
    run.cc.LoadLogRecords(item.MakineNo);

    const LineRules rules{item.CihazNo, item.GCTip, utf8ToCp1254(run.context.EntryText),
                          utf8ToCp1254(run.context.ExitText), run.bounds};
    std::string spool, line;
    // Room for the lines the terminal announced (a line is about 36 bytes), so that the spool
    // is not copied while it grows; a count that is wrong only costs a copy.
    spool.reserve(static_cast<std::size_t>(std::min<std::int64_t>(total, 1 << 24)) * 40);
    std::size_t spooled = 0;  // bytes of `spool` handed to the journal's spool file
    std::int64_t written = 0, fetched = 0;
    LogRecord record;
    try {
        while (run.cc.FetchLogRecord(item.MakineNo, record)) {
            ++fetched;
            if (!makeRecordLine(rules, record, line)) {
                ++(passesFieldCheck(record) ? item.OutsideRange : item.Malformed);
                continue;
            }
            appendLineEncoding(spool, line, false);
            if (spool.size() - spooled >= kSpoolPiece) {
                // Written while the terminal still gives records; flushed once at the end.
                journal.spool(std::string_view(spool).substr(spooled));
                spooled = spool.size();
            }
            ++written;
            item.Percent = progressPercent(written, total);
            SetDeviceProgress(table, run.ui, item.RecId, item.Percent, item.ShownPercent);
            item.ShownPercent = item.Percent;
        }
        run.cc.Disconnect();
    } catch (const std::exception& failure) {
        // Broken off in the middle: what the terminal gave goes to disk and into the files now;
        // the entry stays for the rest, which the next run reads again from the terminal.
        std::string text = failure.what();
        try {
            keepWhatWasGiven(run, journal, spool, spooled, written, yedekAl, fetched);
            item.Written = written;
            run.outcome.lines += written;
        } catch (const std::exception& e) {
            text += "\n" + std::string(e.what());
        }
        throw Error(text);
    }
    // The records the terminal gave up are on local disk before any file is touched.
    journal.taken(std::string_view(spool).substr(spooled), written, run.files.outputPlace(),
                  run.files.backupPlace());
    run.files.flush(spool);
    item.Written = written;
    run.outcome.lines += written;
    if (run.files.backupFailedMidRun()) {
        // The output file has every line; the entry stays for the backup file, and the run
        // ends after this device, so that the next run can complete it.
        journal.placed(true);
        run.stopAfterDevice = true;
    } else {
        journal.done();
    }
    setStatus(run, item, kAktarimTamamlandi);
    if (written > 0) SetDeviceProgress(table, run.ui, item.RecId, 100, 0);
    run.ui.repaint();
    ++run.outcome.completed;
}

void transferDevice(RunState& run, DeviceTransferItem& item) {
    run.ui.processEvents();
    // The operator's "Durdur" takes effect between devices: the device in hand was finished.
    if (run.outcome.stopped || run.ui.cancelled()) {
        run.outcome.stopped = true;
        setStatus(run, item, kAktarimDurduruldu);
        return;
    }
    // Its earlier records first: the new ones stay unread on the terminal until then.
    for (const JournalEntry& entry : run.unfinished)
        if (entry.device.CihazNo == item.CihazNo && entry.device.MakineNo == item.MakineNo) {
            setStatus(run, item, kYarimKalanAktarim);
            return;
        }
    setStatus(run, item, kBaglantiKuruluyor);
    try {
        if (!connectTransferItem(run.cc, item)) {
            if (item.BaglantiTipi < 1 || item.BaglantiTipi > 3)
                item.Failure = "bağlantı tipi seçilmemiş; cihazı düzenleyip seçin";
            setStatus(run, item, kBaglantiKurulamadiDurumu);
            ++run.outcome.notConnected;
            return;
        }
        // A stop asked for while the terminal was being reached: nothing of it was read yet.
        if (run.ui.cancelled()) {
            run.outcome.stopped = true;
            try {
                run.cc.Disconnect();
            } catch (...) {
                // the next connect closes it
            }
            setStatus(run, item, kAktarimDurduruldu);
            return;
        }
        setStatus(run, item, kBilgilerAktariliyor);
        transferRecords(run, item, run.options.yedekAl());
    } catch (const std::exception& failure) {
        // The device's journal entry stays, so that the next run finishes what this one could
        // not; the lines of the devices before it are flushed. The error names the device.
        std::string text = failure.what();
        try {
            run.files.flush();
        } catch (const Error& e) {
            text += "\n" + std::string(e.what());
        }
        try {
            run.cc.Disconnect();
        } catch (...) {
        }
        item.Failure = text;
        setStatus(run, item, kAktarimHataIleKesildi);
        throw Error(aboutDevice(deviceName(item), text));
    }
}

}  // namespace

std::string backupFilePath(const ProgramContext& context, int year, int month, int day) {
    return context.path(format("Backup/%4.4d-%2.2d-%2.2d.txt", year, month, day));
}

namespace {

// Finds the device's row by RecId, makes it current, writes one cell and repaints at once.
template <typename Write>
void writeDeviceRow(MemTable& table, Ui& ui, std::int32_t recId, Write&& write) {
    if (!table.locate(MemTable::kRecId, recId)) return;
    table.edit();
    write();
    table.post();
    table.refresh();
    ui.repaint();
}

}  // namespace

void SetDeviceStatusText(MemTable& table, Ui& ui, std::int32_t recId, const std::string& text) {
    writeDeviceRow(table, ui, recId, [&] { table.setText("Aciklama", text); });
}

void SetDeviceProgress(MemTable& table, Ui& ui, std::int32_t recId, std::int32_t percent,
                       std::int32_t shownPercent) {
    if (percent == shownPercent) return;
    writeDeviceRow(table, ui, recId, [&] { table.setInteger("TransferDurumu", percent); });
}

namespace {

// When an error ended the run: every ticked device that it did not come to shows "Aktarılmadı"
// in its row and in the report, in place of what an earlier run left there.
void markNotTransferred(MemTable& table, Ui& ui, std::vector<DeviceTransferItem>& devices) {
    if (devices.empty()) devices = buildWorkList(table);
    for (DeviceTransferItem& item : devices)
        if (item.Status.empty()) {
            item.Status = kAktarilmadi;
            SetDeviceStatusText(table, ui, item.RecId, kAktarilmadi);
        }
}

// The devices of the work list, with the output and backup files open for the run.
void transferDevices(ProgramContext& context, DeviceControl& cc, Ui& ui,
                     const TransferOptions& options, TransferOutcome& outcome,
                     const std::string& recovery, const std::string& backupPath,
                     const std::vector<std::string>& backupsWaiting,
                     const std::vector<JournalEntry>& unfinished, const DateBounds& bounds,
                     bool& terminalRead) {
    MemTable& table = context.DataModul.CihazTable;
    RunFiles files(context.OutputFilePath, backupPath, options.lockWaitMs);
    outcome.outputPath = files.outputPath();
    for (const std::string& waiting : backupsWaiting)
        if (samePath(waiting, backupPath))
            files.dropBackup("'" + backupPath +
                             "' yedek dosyasına bu aktarımda satır yazılmadı: yarım kalan bir "
                             "aktarımın satırları önce ona yazılmalı");

    for (const JournalEntry& entry : unfinished) {
        for (table.first(); !table.eof(); table.next())
            if (table.asInteger("CihazNo") == entry.device.CihazNo &&
                table.asInteger("MakineNo") == entry.device.MakineNo)
                SetDeviceStatusText(table, ui, table.recId(), kYarimKalanAktarim);
    }
    if (!recovery.empty()) ui.showMessage(recovery);
    ui.repaint();
    try {
        cc.Disconnect();
    } catch (...) {
        // A stale connection that cannot be closed does not keep the run from starting.
    }

    outcome.devices = buildWorkList(table);
    RunState run{context, cc, ui, options, bounds, files, unfinished, terminalRead, outcome, false};
    outcome.unfinished = static_cast<int>(unfinished.size());
    outcome.ticked = static_cast<int>(outcome.devices.size());
    if (outcome.devices.empty()) ui.showMessage(kEnAzBirCihaz);
    try {
        for (DeviceTransferItem& item : outcome.devices) {
            transferDevice(run, item);
            if (run.stopAfterDevice) break;
        }
        files.flush();
        // A backup file that failed ends the run after its device: the others wait.
        if (run.stopAfterDevice) markNotTransferred(table, ui, outcome.devices);
    } catch (...) {
        outcome.backupPath = files.backupWritten();
        outcome.backupError = files.backupError();
        throw;
    }
    outcome.backupPath = files.backupWritten();
    outcome.backupError = files.backupError();
}

// A file that this run created and that holds nothing goes again.
void removeIfEmpty(const std::string& path) noexcept {
    try {
        if (fileExists(path) && readWholeFile(path).empty()) removeFileDurably(path);
    } catch (...) {
        // an empty file left behind harms nothing
    }
}

// The run itself, with the folder's lock held; `outcome` stays with the caller for the report.
void runLocked(ProgramContext& context, DeviceControl& cc, Ui& ui, const TransferOptions& options,
               TransferOutcome& outcome) {
    MemTable& table = context.DataModul.CihazTable;

    // No row keeps what an earlier run showed, whatever ends this one.
    setEveryRow(table, "TransferDurumu", [&](int column) { table.setInteger(column, 0); });
    setEveryRow(table, "Aciklama", [&](int column) { table.setText(column, ""); });
    cc.Disconnect();

    const DateBounds bounds = dateBounds(options.yedekAl(), options.from, options.to);
    const LocalDateTime today = localNow();

    // What runs that were cut off left: each device's entry is finished first, before any new
    // record is read; one that cannot be finished now stays and keeps no other device waiting.
    std::vector<JournalEntry> unfinished;
    std::string outputWaits;
    std::vector<std::string> backupsWaiting;
    JournalEntries left = readJournalEntries(context);
    std::vector<std::string> reports = std::move(left.damaged);
    for (DeviceJournal& journal : left.entries) {
        try {
            reports.push_back(
                recoverEntry(cc, journal, context.OutputFilePath, options.lockWaitMs));
        } catch (const Error& e) {
            reports.push_back(e.what());
            const JournalEntry& j = journal.entry();
            unfinished.push_back(j);
            // A file whose earlier lines are not all in place yet gets no new ones: they would
            // come before them, and the next recovery could no longer tell where they go.
            if (j.state == JournalEntry::State::Taken) {
                if (!j.output.placed && samePath(j.output.path, context.OutputFilePath))
                    outputWaits = e.what();
                if (!j.backup.placed && !j.backup.path.empty())
                    backupsWaiting.push_back(j.backup.path);
            }
        }
    }
    std::string recovery;
    for (const std::string& report : reports) recovery += (recovery.empty() ? "" : "\n") + report;
    if (!recovery.empty()) outcome.recovery += (outcome.recovery.empty() ? "" : "\n") + recovery;
    if (!outputWaits.empty()) {
        ui.showMessage(recovery);
        throw Error(outputWaits +
                    " Bu satırlar yerine yazılana kadar çıktı dosyasına yeni satır "
                    "eklenmez; hiçbir cihaz okunmadı.");
    }

    const std::string backupPath = backupFilePath(context, today.year, today.month, today.day);
    // A run that ends before it reads any terminal leaves no file it created.
    const bool outputExisted = fileExists(context.OutputFilePath);
    const bool backupExisted = fileExists(backupPath);
    bool terminalRead = false;
    try {
        transferDevices(context, cc, ui, options, outcome, recovery, backupPath, backupsWaiting,
                        unfinished, bounds, terminalRead);
    } catch (...) {
        if (!terminalRead) {
            if (!outputExisted) removeIfEmpty(context.OutputFilePath);
            if (!backupExisted) removeIfEmpty(backupPath);
        }
        throw;
    }
}

// A log that cannot be written never ends or blocks a transfer; it is said, once (with the
// error of its start line, when that could not be written either).
void logRun(const ProgramContext& context, Ui& ui, const RunLogBlock& block,
            const std::string& startNotLogged = {}) {
    try {
        appendRunLog(context, block);
        if (!startNotLogged.empty())
            ui.showMessage(withFullStop("Aktarım günlüğü yazılamadı: " + startNotLogged));
    } catch (const Error& e) {
        ui.showMessage(withFullStop(std::string("Aktarım günlüğü yazılamadı: ") + e.what()));
    }
}

}  // namespace

std::string transferSummary(const TransferOutcome& outcome) {
    const auto count = [&](const char* status) {
        return std::count_if(outcome.devices.begin(), outcome.devices.end(),
                             [&](const DeviceTransferItem& d) { return d.Status == status; });
    };
    const auto failed = count(kAktarimHataIleKesildi), notTransferred = count(kAktarilmadi);
    return std::to_string(outcome.lines) +
           " kayıt aktarıldı: " + std::to_string(outcome.completed) + " cihaz tamamlandı, " +
           std::to_string(outcome.notConnected) + " cihaza bağlanılamadı." +
           (failed > 0 ? " " + std::to_string(failed) + " cihazda aktarım hata ile kesildi."
                       : std::string()) +
           (notTransferred > 0 ? " " + std::to_string(notTransferred) + " cihaz aktarılmadı."
                               : std::string()) +
           (outcome.unfinished > 0
                ? " " + std::to_string(outcome.unfinished) + " yarım kalan aktarım bitirilemedi."
                : std::string()) +
           (outcome.stopped ? " Aktarım durduruldu." : "");
}

std::string transferLockPath(const ProgramContext& context) {
#ifdef _WIN32
    return context.path("Aktarim.kilit");
#else
    return context.ProgramFolder;
#endif
}

TransferOutcome runAttendanceTransfer(ProgramContext& context, DeviceControl& cc, Ui& ui,
                                      const TransferOptions& options) {
    RunLogBlock block;
    block.start = localNow();
    block.startedBy = options.startedBy;
    // A run refused before it began leaves its block too.
    const auto refuse = [&](const std::exception& e) {
        block.end = localNow();
        block.error = e.what();
        logRun(context, ui, block);
    };
    std::optional<RunningFlag> running;
    try {
        requireDevicesLoaded(context);
        running.emplace(context.TransferRunning);
    } catch (const std::exception& e) {
        refuse(e);
        throw;
    }
    // One run at a time per program folder, whichever program runs it.
    std::optional<FileLock> lock = [&] {
        try {
            return FileLock::tryFor(transferLockPath(context), options.lockWaitMs);
        } catch (const std::exception& e) {
            refuse(e);
            throw;
        }
    }();
    if (!lock) {
        const TransferBusy busy(kBaskaAktarimSuruyor);
        refuse(busy);
        throw busy;
    }

    // The start line goes first, before any terminal is touched; a killed run leaves it alone.
    block.id = newRunId();
    TransferOutcome outcome;
    if (const auto unended = lastUnendedRun(context))
        outcome.recovery = "Önceki aktarım bitmeden kesilmiş (başladığı an: " + *unended +
                           "); program kapatılmış ya da bilgisayarın elektriği kesilmiş olabilir.";
    std::string startNotLogged;
    try {
        appendRunStart(context, block);
    } catch (const Error& e) {
        startNotLogged = e.what();
    }
    std::exception_ptr failure;
    try {
        runLocked(context, cc, ui, options, outcome);
    } catch (const std::exception& e) {
        failure = std::current_exception();
        outcome.error = e.what();
        try {
            markNotTransferred(context.DataModul.CihazTable, ui, outcome.devices);
        } catch (const std::exception& more) {
            outcome.error += "\n" + std::string(more.what());
        }
    }
    const RunReport report = makeRunReport(outcome);
    block.end = localNow();
    block.report = runReportText(report);
    logRun(context, ui, block, startNotLogged);
    lock.reset();
    if (options.report) {
        try {
            options.report(report);
        } catch (...) {
            if (!failure) throw;  // the error that ended the run is the one to tell
        }
    }
    if (failure) std::rethrow_exception(failure);
    return outcome;
}

}  // namespace kestrova
