#include "transfer/AttendanceTransfer.h"

#include <exception>
#include <vector>

#include "device/ConnectCurrentDevice.h"
#include "support/Clock.h"
#include "support/Cp1254.h"
#include "support/Error.h"
#include "support/FileLock.h"
#include "support/Text.h"
#include "transfer/LineSink.h"
#include "transfer/Recovery.h"
#include "transfer/RunJournal.h"
#include "transfer/RunLog.h"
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
    RunFiles(const std::string& outputPath, const std::string& backupPath) : output_(outputPath) {
        try {
            backup_.emplace(backupPath);
        } catch (const Error& e) {
            backupError_ = e.what();
        }
    }

    void add(std::string_view line) {
        std::exception_ptr outputFailure;
        try {
            output_.add(line);
        } catch (...) {
            outputFailure = std::current_exception();
        }
        if (backup_) {
            try {
                backup_->add(line);
            } catch (const Error& e) {
                dropBackup(e);
            }
        }
        if (outputFailure) std::rethrow_exception(outputFailure);
    }

    // Both files get what they hold on disk; the output file's failure is thrown after the
    // backup file is flushed, with the output file cut back to its last whole line.
    void flush() {
        std::exception_ptr outputFailure;
        try {
            output_.flush();
        } catch (...) {
            outputFailure = std::current_exception();
            output_.cutToWholeLines();
        }
        if (backup_) {
            try {
                backup_->flush();
            } catch (const Error& e) {
                dropBackup(e);
            }
        }
        if (outputFailure) std::rethrow_exception(outputFailure);
    }

    std::int64_t outputSize() const { return output_.size(); }
    const std::string& outputPath() const { return output_.path(); }
    // The backup file's size and path; an empty path when the backup was dropped.
    std::int64_t backupSize() const { return backup_ ? backup_->size() : 0; }
    std::string backupPath() const { return backup_ ? backup_->path() : std::string(); }
    const std::string& backupError() const { return backupError_; }
    // True once a backup file that was being written failed: the journal of the device in hand
    // must then stay, so that the next run gives the backup file the lines it lacks.
    bool backupFailedMidRun() const { return backupFailedMidRun_; }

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
    std::string journalPath;
    TransferOutcome outcome;
    bool stopAfterDevice = false;
};

// The row shows the status, and the item keeps it for the run log.
void setStatus(RunState& run, DeviceTransferItem& item, const char* text) {
    item.Status = text;
    SetDeviceStatusText(run.context.DataModul.CihazTable, run.ui, item.RecId, text);
}

// Writes what the device's transfer is about to take; records are loaded only after it.
void journalDevice(RunState& run, const DeviceTransferItem& item, bool yedekAl,
                   std::int32_t statusCount, bool statusKnown) {
    RunJournal j;
    j.device = item;
    j.EntryText = run.context.EntryText;
    j.ExitText = run.context.ExitText;
    j.bounds = run.bounds;
    j.wholeLog = yedekAl;
    if (yedekAl) {
        j.logCount = statusKnown ? statusCount : 0;
    } else {
        std::int32_t whole = 0;
        const bool wholeKnown = run.cc.GetDeviceStatus(item.MakineNo, 8, whole);
        j.logCount = wholeKnown ? whole : 0;
        j.unreadCount = statusKnown && wholeKnown ? statusCount : -1;
    }
    j.outputPath = run.files.outputPath();
    j.outputSize = run.files.outputSize();
    j.backupPath = run.files.backupPath();
    j.backupSize = run.files.backupSize();
    try {
        writeRunJournal(run.journalPath, j);
    } catch (const Error& e) {
        throw Error(std::string(e.what()) +
                    ". Aktarım günlüğü yazılamadığı için cihazdan kayıt okunmadı");
    }
}

void transferRecords(RunState& run, DeviceTransferItem& item, bool yedekAl) {
    MemTable& table = run.context.DataModul.CihazTable;
    run.cc.SetReadMark(!yedekAl);
    std::int32_t total = 0;
    const bool statusKnown = run.cc.GetDeviceStatus(item.MakineNo, yedekAl ? 8 : 6, total);
    journalDevice(run, item, yedekAl, total, statusKnown);
    if (total < 1) total = 1;
    run.cc.LoadLogRecords(item.MakineNo);

    const LineRules rules{item.CihazNo, item.GCTip, utf8ToCp1254(run.context.EntryText),
                          utf8ToCp1254(run.context.ExitText), run.bounds};
    std::int64_t written = 0;
    std::string line;
    LogRecord record;
    while (run.cc.FetchLogRecord(item.MakineNo, record)) {
        if (!makeRecordLine(rules, record, line)) continue;
        run.files.add(line);
        ++written;
        ++item.Written;
        ++run.outcome.lines;
        item.Percent = progressPercent(written, total);
        SetDeviceProgress(table, run.ui, item.RecId, item.Percent, item.ShownPercent);
        item.ShownPercent = item.Percent;
    }
    run.cc.Disconnect();
    // Done only when the lines are on disk; then the journal has nothing left to say.
    run.files.flush();
    if (run.files.backupFailedMidRun()) {
        // The output file has every line; the journal stays for the backup file, and the run
        // ends after this device, so that the next run can complete it.
        run.stopAfterDevice = true;
    } else {
        clearRunJournal(run.journalPath);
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
    setStatus(run, item, kBaglantiKuruluyor);
    if (!connectTransferItem(run.cc, item)) {
        setStatus(run, item, kBaglantiKurulamadiDurumu);
        ++run.outcome.notConnected;
        return;
    }
    setStatus(run, item, kBilgilerAktariliyor);
    try {
        transferRecords(run, item, run.options.yedekAl());
    } catch (const std::exception& failure) {
        // The records read so far may be marked as read on the terminal: keep them first. The
        // journal stays, so that the next run takes again what this one could not write.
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
        throw Error(text);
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

// The run itself, with the folder's lock held; `items` stays with the caller for the run log.
TransferOutcome runLocked(ProgramContext& context, DeviceControl& cc, Ui& ui,
                          const TransferOptions& options, std::vector<DeviceTransferItem>& items,
                          std::string& recovery) {
    MemTable& table = context.DataModul.CihazTable;

    cc.Disconnect();
    setEveryRow(table, "TransferDurumu", [&](int column) { table.setInteger(column, 0); });

    const DateBounds bounds = dateBounds(options.yedekAl(), options.from, options.to);
    const LocalDateTime today = localNow();

    // A run that died left its journal: finish its device first, before any new record is read.
    const std::string journalPath = runJournalPath(context);
    if (const auto journal = readRunJournal(journalPath)) {
        recovery = recoverDeadRun(cc, *journal);
        clearRunJournal(journalPath);
        ui.showMessage(recovery);
    }

    RunFiles files(context.OutputFilePath,
                   backupFilePath(context, today.year, today.month, today.day));

    setEveryRow(table, "Aciklama", [&](int column) { table.setText(column, ""); });
    ui.repaint();
    try {
        cc.Disconnect();
    } catch (...) {
        // A stale connection that cannot be closed does not keep the run from starting.
    }

    items = buildWorkList(table);
    RunState run{context, cc, ui, options, bounds, files, journalPath, {}, false};
    run.outcome.recovery = recovery;
    run.outcome.ticked = static_cast<int>(items.size());
    if (items.empty()) ui.showMessage(kEnAzBirCihaz);
    for (DeviceTransferItem& item : items) {
        transferDevice(run, item);
        if (run.stopAfterDevice) break;
    }
    files.flush();

    run.outcome.backupError = files.backupError();
    return run.outcome;
}

// A log that cannot be written never ends or blocks a transfer; it is said, once.
void logRun(const ProgramContext& context, Ui& ui, const RunLogBlock& block) {
    try {
        appendRunLog(context, block);
    } catch (const Error& e) {
        ui.showMessage(std::string("Aktarım günlüğü yazılamadı: ") + e.what());
    }
}

}  // namespace

std::string transferSummary(const TransferOutcome& outcome) {
    return std::to_string(outcome.lines) +
           " kayıt aktarıldı: " + std::to_string(outcome.completed) + " cihaz tamamlandı, " +
           std::to_string(outcome.notConnected) + " cihaza bağlanılamadı." +
           (outcome.stopped ? " Aktarım durduruldu." : "");
}

TransferOutcome runAttendanceTransfer(ProgramContext& context, DeviceControl& cc, Ui& ui,
                                      const TransferOptions& options) {
    requireDevicesLoaded(context);
    RunningFlag running(context.TransferRunning);
    // One run at a time per program folder, whichever program runs it.
    const auto lock = FileLock::tryFor(context.path("Aktarim.kilit"), options.lockWaitMs);
    if (!lock) throw TransferBusy(kBaskaAktarimSuruyor);

    RunLogBlock block;
    block.start = localNow();
    block.startedBy = options.startedBy;
    std::vector<DeviceTransferItem> items;
    try {
        TransferOutcome outcome = runLocked(context, cc, ui, options, items, block.recovery);
        block.end = localNow();
        block.devices = items;
        block.summary = transferSummary(outcome);
        block.error = outcome.backupError;
        logRun(context, ui, block);
        return outcome;
    } catch (const std::exception& e) {
        block.end = localNow();
        block.devices = items;
        block.error = e.what();
        logRun(context, ui, block);
        throw;
    }
}

}  // namespace kestrova
