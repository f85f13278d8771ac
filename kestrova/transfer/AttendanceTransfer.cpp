#include "transfer/AttendanceTransfer.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "device/ConnectCurrentDevice.h"
#include "device/DeviceNames.h"
#include "journal/Recovery.h"
#include "journal/RunProtocol.h"
#include "program/OutputFileChoice.h"
#include "support/Clock.h"
#include "support/Cp1254.h"
#include "support/Error.h"
#include "support/FileLock.h"
#include "support/Files.h"
#include "support/Text.h"
#include "transfer/DeviceSteps.h"
#include "transfer/RunLog.h"
#include "transfer/RunReport.h"
#include "transfer/TerminalsInHand.h"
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

// The item of the table's current row.
DeviceTransferItem itemOfRow(MemTable& table) {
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
    // Its lines and its entry carry its number: a row without one is not read (never as 000).
    if (table.isEmpty("CihazNo"))
        item.Refused =
            "cihaz numarası (CihazNo) boş; cihazı düzenleyip bir numara verin. "
            "Kayıtları cihazda duruyor";
    return item;
}

std::vector<DeviceTransferItem> buildWorkList(MemTable& table) {
    std::vector<DeviceTransferItem> items;
    for (table.first(); !table.eof(); table.next())
        if (table.asInteger("Isaret") == 1) items.push_back(itemOfRow(table));
    return items;
}

}  // namespace

namespace {

struct RunState {
    ProgramContext& context;
    DeviceControl& cc;
    Ui& ui;
    const TransferOptions& options;
    RunFiles& files;
    // Devices whose entry of a run that was cut off could not be finished: they wait for it.
    const std::vector<JournalEntry>& unfinished;
    TransferOutcome& outcome;
    bool stopAfterDevice = false;
};

// The row shows the status, and the item keeps it for the run log.
void setStatus(RunState& run, DeviceTransferItem& item, const char* text) {
    item.Status = text;
    SetDeviceStatusText(run.context.DataModul.CihazTable, run.ui, item.RecId, text);
}

// A device settled without its terminal: a row that cannot be read, or one whose earlier
// records wait in an entry (the new ones stay unread on the terminal until then).
bool settleWithoutTerminal(RunState& run, DeviceTransferItem& item) {
    if (!item.Refused.empty()) {
        item.Failure = item.Refused;
        setStatus(run, item, kAktarimHataIleKesildi);
        return true;
    }
    for (const JournalEntry& entry : run.unfinished)
        if (entry.device.CihazNo == item.CihazNo && entry.device.MakineNo == item.MakineNo) {
            setStatus(run, item, kYarimKalanAktarim);
            return true;
        }
    return false;
}

void transferDevice(RunState& run, DeviceTransferItem& item) {
    run.ui.processEvents();
    // The operator's "Durdur" takes effect between devices: the device in hand was finished.
    if (run.outcome.stopped || run.ui.cancelled()) {
        run.outcome.stopped = true;
        setStatus(run, item, kAktarimDurduruldu);
        return;
    }
    if (settleWithoutTerminal(run, item)) return;
    RowReport report(run.context.DataModul.CihazTable, run.ui, true);
    DeviceRead read = readDevice(run.files, run.cc, item, run.options.yedekAl(), report);
    // The one control of the run failed: the next device would meet it as it is.
    if (read.outcome == DeviceRead::Outcome::ComponentFailed)
        read.outcome = DeviceRead::Outcome::RunEnded;
    placeDevice(run.files, item, read, run.outcome, report, run.stopAfterDevice);
}

// How many terminals the run has in hand at once.
int terminalsInHand(const TransferOptions& options) {
    return options.controls ? std::clamp(options.paralel, 1, kEnCokAyniAnda) : 1;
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
                     const TransferOptions& options, TransferOutcome& outcome, RunFiles& files,
                     const std::string& recovery, const std::string& backupPath,
                     const std::vector<JournalEntry>& unfinished) {
    RunProtocol& protocol = files.protocol;
    MemTable& table = context.DataModul.CihazTable;
    protocol.openRunFiles(context.OutputFilePath, backupPath);
    outcome.outputPath = context.OutputFilePath;

    for (const JournalEntry& entry : unfinished) {
        for (table.first(); !table.eof(); table.next())
            if (table.asInteger("CihazNo") == entry.device.CihazNo &&
                table.asInteger("MakineNo") == entry.device.MakineNo)
                SetDeviceStatusText(table, ui, table.recId(), kYarimKalanAktarim);
    }
    if (!recovery.empty()) ui.showMessage(recovery);
    ui.repaint();
    disconnectQuietly(cc);  // a stale connection does not keep the run from starting

    outcome.devices = buildWorkList(table);
    RunState run{context, cc, ui, options, files, unfinished, outcome, false};
    outcome.unfinished = static_cast<int>(unfinished.size());
    outcome.ticked = static_cast<int>(outcome.devices.size());
    if (outcome.devices.empty()) ui.showMessage(kEnAzBirCihaz);
    const auto noteFiles = [&] {
        outcome.backupPath = protocol.backupWritten();
        outcome.backupError = protocol.backupError();
    };
    try {
        if (const int count = terminalsInHand(options); count > 1) {
            InHandRun inHand{
                files, table, ui, outcome, options.yedekAl, [&run](DeviceTransferItem& item) {
                    return settleWithoutTerminal(run, item);
                }};
            transferInHand(inHand, count, options.controls, run.stopAfterDevice);
        } else {
            for (DeviceTransferItem& item : outcome.devices) {
                transferDevice(run, item);
                if (run.stopAfterDevice) break;
            }
        }
        // A backup file that failed ends the run after its device: the others wait.
        if (run.stopAfterDevice) markNotTransferred(table, ui, outcome.devices);
    } catch (...) {
        noteFiles();
        throw;
    }
    noteFiles();
}

// A file that this run created and that holds nothing goes again.
void removeIfEmpty(const std::string& path) noexcept {
    try {
        if (fileSize(path) == 0) removeFileDurably(path);
    } catch (...) {
        // an empty file left behind harms nothing
    }
}

// The device's row now, by its numbers: a recovery reaches the terminal as the list says today.
RunProtocol::CurrentDevice currentDevices(MemTable& table) {
    return [&table](const DeviceTransferItem& device) -> std::optional<DeviceTransferItem> {
        std::optional<DeviceTransferItem> found;
        RowWalk walk(table);
        for (table.first(); !table.eof() && !found; table.next())
            if (table.asInteger("CihazNo") == device.CihazNo &&
                table.asInteger("MakineNo") == device.MakineNo)
                found = itemOfRow(table);
        return found;
    };
}

// The run itself, with the folder's lock held; `outcome` stays with the caller for the report.
void runLocked(ProgramContext& context, DeviceControl& cc, Ui& ui, const TransferOptions& options,
               TransferOutcome& outcome) {
    MemTable& table = context.DataModul.CihazTable;
    // Never into one of the program's own files, whatever Ayarlar.ini says.
    if (const auto unusable = unusableOutputFileMessage(context))
        throw Error(*unusable + "; hiçbir cihaz okunmadı");

    // No row keeps what an earlier run showed, whatever ends this one.
    setEveryRow(table, "TransferDurumu", [&](int column) { table.setInteger(column, 0); });
    setEveryRow(table, "Aciklama", [&](int column) { table.setText(column, ""); });
    cc.Disconnect();

    const DateBounds bounds = dateBounds(options.yedekAl(), options.from, options.to);
    const LocalDateTime today = localNow();
    const std::string backupPath = backupFilePath(context, today.year, today.month, today.day);
    // A run that ends before it reads any terminal leaves no file it created.
    const bool outputExisted = fileExists(context.OutputFilePath);
    const bool backupExisted = fileExists(backupPath);
    std::atomic<bool> terminalRead{false};
    try {
        RunProtocol protocol(context, options.lockWaitMs, currentDevices(table));
        // What runs that were cut off left: each device's entry is finished first, before any
        // new record is read; one that cannot be finished now stays and keeps no other device
        // waiting.
        const RunProtocol::Recovered recovered = protocol.recover(cc);
        outcome.linesOutside = outcome.linesOutside || recovered.linesOutside;
        outcome.recoveredLines += recovered.outputLines;
        std::string recovery;
        for (const std::string& report : recovered.reports)
            recovery += (recovery.empty() ? "" : "\n") + report;
        if (!recovery.empty())
            outcome.recovery += (outcome.recovery.empty() ? "" : "\n") + recovery;
        // A file whose earlier lines are not all in place yet gets no new ones: they would come
        // before them, and the next recovery could no longer tell where they go.
        if (const std::string owed = protocol.owed(context.OutputFilePath); !owed.empty()) {
            ui.showMessage(recovery);
            throw Error(owed + ". Hiçbir cihaz okunmadı.");
        }
        std::mutex protocolLock;
        RunFiles files{context, bounds, protocol, protocolLock, terminalRead};
        transferDevices(context, cc, ui, options, outcome, files, recovery, backupPath,
                        recovered.unfinished);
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

TransferProgress transferProgress(const MemTable& table) {
    TransferProgress progress;
    const int tick = table.findField("Isaret"), status = table.findField("Aciklama");
    if (tick < 0 || status < 0) return progress;
    for (int row = 0; row < table.rowCount(); ++row) {
        if (table.numberAt(row, tick) != 1) continue;
        ++progress.total;
        const std::string& text = table.textAt(row, status);
        if (text == kBaglantiKuruluyor || text == kBilgilerAktariliyor) {
            if (progress.firstInHand < 0) progress.firstInHand = row;
        } else if (!text.empty()) {
            ++progress.done;
        }
    }
    return progress;
}

std::string transferProgressText(const TransferProgress& progress) {
    if (progress.total == 0) return {};
    return withThousands(progress.done) + " / " + withThousands(progress.total) + " cihaz bitti";
}

std::string transferSummary(const TransferOutcome& outcome) {
    const auto count = [&](const char* status) {
        return std::count_if(outcome.devices.begin(), outcome.devices.end(),
                             [&](const DeviceTransferItem& d) { return d.Status == status; });
    };
    const auto failed = count(kAktarimHataIleKesildi), notTransferred = count(kAktarilmadi);
    return std::to_string(outcome.lines) +
           " kayıt aktarıldı: " + std::to_string(outcome.completed) + " cihaz tamamlandı" +
           (outcome.notConnected > 0
                ? ", " + std::to_string(outcome.notConnected) + " cihaza bağlanılamadı."
                : std::string(".")) +
           (failed > 0 ? " " + std::to_string(failed) + " cihazda aktarım hata ile kesildi."
                       : std::string()) +
           (notTransferred > 0 ? " " + std::to_string(notTransferred) + " cihaz aktarılmadı."
                               : std::string()) +
           (outcome.unfinished > 0
                ? " " + std::to_string(outcome.unfinished) + " yarım kalan aktarım bitirilemedi."
                : std::string()) +
           (outcome.recoveredLines > 0
                ? " Yarım kalan aktarımlardan " + withThousands(outcome.recoveredLines) +
                      " satır çıktı dosyasına eklendi."
                : std::string()) +
           (outcome.stopped ? " Aktarım durduruldu." : "");
}

int transferExitStatus(const TransferOutcome& outcome) {
    const bool broken =
        std::any_of(outcome.devices.begin(), outcome.devices.end(),
                    [](const DeviceTransferItem& d) { return d.Status == kAktarimHataIleKesildi; });
    if (!outcome.backupError.empty() || outcome.linesOutside || broken) return 1;
    return outcome.ticked == 0 || outcome.notConnected > 0 || outcome.unfinished > 0 ? 3 : 0;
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
    if (const auto unended = lastUnendedRun(context)) {
        outcome.recovery = "Önceki aktarım bitmeden kesilmiş (başladığı an: " + *unended +
                           "); program kapatılmış ya da bilgisayarın elektriği kesilmiş olabilir.";
        // Every run makes the journal's folder before it reads a terminal: gone now, it was
        // deleted with whatever the cut-off run had not yet written into the files.
        if (!folderExists(journalFolder(context))) {
            outcome.recovery +=
                " Yarım kalan aktarımların 'Yarim' klasörü silinmiş ('" + journalFolder(context) +
                "'): kesilen aktarımın cihazlardan aldığı kayıtların bir kısmı hiçbir "
                "dosyada olmayabilir. Çöp kutusundan geri alınabiliyorsa klasörü yerine koyup "
                "aktarımı yeniden başlatın.";
            outcome.linesOutside = true;
        }
    }
    std::string startNotLogged;
    try {
        // The journal's folder is on the disk before the start line: a later run that finds the
        // line unended and the folder gone knows it was deleted, not lost with the power.
        createFolderDurably(journalFolder(context));
    } catch (const Error&) {
        // said when the run makes it again (RunProtocol)
    }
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
    if (outcome.stopped) outcome.stoppedBy = ui.cancelledBy();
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
