#include "transfer/AttendanceTransfer.h"

#include <vector>

#include "device/ConnectCurrentDevice.h"
#include "support/Clock.h"
#include "support/Cp1254.h"
#include "support/Error.h"
#include "support/Text.h"
#include "transfer/LineSink.h"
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

bool connect(DeviceControl& cc, const DeviceTransferItem& item) {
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

// The output and backup files of a run. The output file must open; a backup file that cannot
// be opened or written is dropped and its error kept for the end of the run.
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
        output_.add(line);
        if (!backup_) return;
        try {
            backup_->add(line);
        } catch (const Error& e) {
            dropBackup(e);
        }
    }

    void flush() {
        output_.flush();
        if (!backup_) return;
        try {
            backup_->flush();
        } catch (const Error& e) {
            dropBackup(e);
        }
    }

    const std::string& backupError() const { return backupError_; }

  private:
    void dropBackup(const Error& e) {
        backupError_ = e.what();
        backup_.reset();
    }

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
    std::string entryText, exitText;  // Windows-1254
    TransferOutcome outcome;
};

void transferRecords(RunState& run, DeviceTransferItem& item, bool yedekAl) {
    MemTable& table = run.context.DataModul.CihazTable;
    run.cc.SetReadMark(!yedekAl);
    std::int32_t total = 0;
    run.cc.GetDeviceStatus(item.MakineNo, yedekAl ? 8 : 6, total);
    if (total < 1) total = 1;
    run.cc.LoadLogRecords(item.MakineNo);

    std::int64_t written = 0;
    std::string line;
    LogRecord record;
    while (run.cc.FetchLogRecord(item.MakineNo, record)) {
        const Direction direction = directionOf(item.GCTip, record.verifyCode);
        if (!passesFieldCheck(record)) continue;
        if (run.bounds.DateFilterOn && !IsInDateRange(record.year, record.month, record.day,
                                                      run.bounds.FromDay, run.bounds.ToDay))
            continue;
        line.clear();
        appendTransferLine(
            line, {item.CihazNo, record.person, direction.exit ? run.exitText : run.entryText,
                   record.year, record.month, record.day, record.hour, record.minute,
                   direction.verifyCode});
        run.files.add(line);
        ++written;
        ++run.outcome.lines;
        item.Percent = progressPercent(written, total);
        SetDeviceProgress(table, run.ui, item.RecId, item.Percent, item.ShownPercent);
        item.ShownPercent = item.Percent;
    }
    run.cc.Disconnect();
    SetDeviceStatusText(table, run.ui, item.RecId, kAktarimTamamlandi);
    if (written > 0) SetDeviceProgress(table, run.ui, item.RecId, 100, 0);
    run.ui.repaint();
    ++run.outcome.completed;
}

void transferDevice(RunState& run, DeviceTransferItem& item) {
    MemTable& table = run.context.DataModul.CihazTable;
    run.ui.processEvents();
    SetDeviceStatusText(table, run.ui, item.RecId, kBaglantiKuruluyor);
    if (!connect(run.cc, item)) {
        SetDeviceStatusText(table, run.ui, item.RecId, kBaglantiKurulamadiDurumu);
        ++run.outcome.notConnected;
        return;
    }
    SetDeviceStatusText(table, run.ui, item.RecId, kBilgilerAktariliyor);
    try {
        transferRecords(run, item, run.options.yedekAl());
        run.files.flush();
    } catch (const std::exception& failure) {
        // The records read so far may be marked as read on the terminal: keep them first.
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

TransferOutcome runAttendanceTransfer(ProgramContext& context, DeviceControl& cc, Ui& ui,
                                      const TransferOptions& options) {
    RunningFlag running(context.TransferRunning);
    MemTable& table = context.DataModul.CihazTable;

    cc.Disconnect();
    setEveryRow(table, "TransferDurumu", [&](int column) { table.setInteger(column, 0); });

    const DateBounds bounds = dateBounds(options.yedekAl(), options.from, options.to);
    const LocalDateTime today = localNow();
    RunFiles files(context.OutputFilePath,
                   backupFilePath(context, today.year, today.month, today.day));

    setEveryRow(table, "Aciklama", [&](int column) { table.setText(column, ""); });
    ui.repaint();
    try {
        cc.Disconnect();
    } catch (...) {
        // A stale connection that cannot be closed does not keep the run from starting.
    }

    std::vector<DeviceTransferItem> items = buildWorkList(table);
    RunState run{context,
                 cc,
                 ui,
                 options,
                 bounds,
                 files,
                 utf8ToCp1254(context.EntryText),
                 utf8ToCp1254(context.ExitText),
                 {}};
    run.outcome.ticked = static_cast<int>(items.size());
    if (items.empty()) ui.showMessage(kEnAzBirCihaz);
    for (DeviceTransferItem& item : items) transferDevice(run, item);
    files.flush();

    if (!files.backupError().empty()) throw Error(files.backupError());
    return run.outcome;
}

}  // namespace kestrova
