#include "transfer/DeviceSteps.h"

#include "device/DeviceNames.h"
#include "journal/Recovery.h"
#include "support/Cp1254.h"
#include "support/Error.h"
#include "support/Text.h"
#include "transfer/AttendanceTransfer.h"
#include "transfer/TransferLine.h"

namespace kestrova {
namespace {

// A terminal that failed before it gave up any record: its device ends, the run goes on.
class TerminalFailure : public Error {
  public:
    using Error::Error;
};

// The journal entry of a device about to be read; for new records with the terminal's counts,
// which must be known: without them a recovery could not tell which records the run took.
JournalEntry journalEntryFor(RunFiles& run, DeviceControl& cc, const DeviceTransferItem& item,
                             bool yedekAl, std::int32_t& total) {
    JournalEntry entry;
    entry.device = item;
    entry.EntryText = run.context.EntryText;
    entry.ExitText = run.context.ExitText;
    entry.bounds = run.bounds;
    entry.wholeLog = yedekAl;
    if (yedekAl) {
        // Nothing is marked on the terminal: the count is only for the progress.
        if (!cc.GetDeviceStatus(item.MakineNo, 8, total)) total = 0;
        entry.logCount = total;
        return entry;
    }
    std::int32_t unread = 0, whole = 0;
    if (!cc.GetDeviceStatus(item.MakineNo, 6, unread) ||
        !cc.GetDeviceStatus(item.MakineNo, 8, whole))
        throw TerminalFailure(
            "cihaz kayıt sayısını bildirmedi; kayıtları okunmadı, cihazda "
            "duruyor. Aktarımı yeniden başlatın");
    entry.logCount = whole;
    entry.unreadCount = unread;
    total = unread;
    return entry;
}

// The size of the pieces written to a device's spool while its records are read.
constexpr std::size_t kSpoolPiece = 1 << 20;

// From the load on: the records go into the spool, which is durable (Taken) when this returns.
// False for a device let go before its entry (the run stops or ends).
bool readRecords(RunFiles& run, DeviceControl& cc, DeviceTransferItem& item, bool yedekAl,
                 DeviceReport& report, DeviceRead& read) {
    cc.SetReadMark(!yedekAl);
    std::int32_t total = 0;
    const JournalEntry entry = journalEntryFor(run, cc, item, yedekAl, total);
    // A stop asked for while the counts were asked: nothing is begun or marked yet.
    if (report.stopRequested() || !report.mayBegin(item)) return false;
    DeviceJournal journal = [&] {
        const std::lock_guard held(run.lock);
        return run.protocol.begin(entry);
    }();
    report.begun(item);
    // A stop asked for meanwhile: nothing is loaded, so nothing is marked on the terminal.
    if (report.stopBeforeLoad()) {
        journal.done();
        return false;
    }
    if (total < 1) total = 1;
    run.terminalRead = true;

    const LineRules rules{item.CihazNo, item.GCTip, utf8ToCp1254(run.context.EntryText),
                          utf8ToCp1254(run.context.ExitText), run.bounds};
    // Only the lines not yet in the spool file are held: memory does not grow with the log. They
    // are made straight into the piece's buffer.
    const std::size_t room = lineRoom(rules);
    std::string spool(kSpoolPiece + room, '\0');
    std::size_t used = 0;
    std::int64_t written = 0, fetched = 0;
    LogRecord record;
    bool more = false;
    try {
        cc.LoadLogRecords(item.MakineNo);
        while (cc.FetchLogRecord(item.MakineNo, record)) {
            ++fetched;
            const char* end = putRecordLine(rules, record, spool.data() + used);
            if (!end) {
                ++(passesFieldCheck(record) ? item.OutsideRange : item.Malformed);
                continue;
            }
            used = static_cast<std::size_t>(end - spool.data());
            if (used >= kSpoolPiece) {
                // Written while the terminal still gives records; flushed once at the end.
                journal.spool(std::string_view(spool.data(), used));
                used = 0;
            }
            ++written;
            item.Percent = progressPercent(written, total);
            if (item.Percent != item.ShownPercent) {
                report.progress(item);
                item.ShownPercent = item.Percent;
            }
        }
        cc.Disconnect();
    } catch (const std::exception& failure) {
        // Broken off in the middle: what the terminal gave goes to disk and into the files; the
        // entry stays for the rest (unless the whole log was read: nothing was marked), which
        // the next run reads again from the terminal.
        read.brokenOff = failure.what();
        more = !yedekAl;
        disconnectQuietly(cc);
    }
    // The records the terminal gave up are on local disk before any file is touched.
    try {
        const std::lock_guard held(run.lock);
        run.protocol.take(journal, std::string_view(spool.data(), used), written, more, fetched,
                          report.itsTurn(item));
    } catch (const std::exception& e) {
        item.LinesKept = e.what();
        if (read.brokenOff.empty()) throw;
        throw Error(read.brokenOff + "\n" + e.what());
    }
    item.Written = written;
    read.lines = written;
    read.journal.emplace(std::move(journal));
    read.outcome = DeviceRead::Outcome::Spooled;
    return true;
}

}  // namespace

void disconnectQuietly(DeviceControl& cc) noexcept {
    try {
        cc.Disconnect();
    } catch (...) {
        // the next connect closes it
    }
}

void RowReport::status(DeviceTransferItem& item, const char* text) {
    item.Status = text;
    SetDeviceStatusText(table_, ui_, item.RecId, text);
}

void RowReport::progress(DeviceTransferItem& item) {
    SetDeviceProgress(table_, ui_, item.RecId, item.Percent, item.ShownPercent);
}

DeviceRead readDevice(RunFiles& run, DeviceControl& cc, DeviceTransferItem& item, bool yedekAl,
                      DeviceReport& report) {
    DeviceRead read;
    try {
        report.status(item, kBaglantiKuruluyor);
        if (!connectTransferItem(cc, item)) {
            if (item.BaglantiTipi < 1 || item.BaglantiTipi > 3)
                item.Failure = "bağlantı tipi seçilmemiş; cihazı düzenleyip seçin";
            read.outcome = DeviceRead::Outcome::NotConnected;
            return read;
        }
        // A stop asked for while the terminal was being reached: nothing of it was read yet.
        if (report.stopRequested()) {
            disconnectQuietly(cc);
            read.outcome = DeviceRead::Outcome::Stopped;
            return read;
        }
        report.status(item, kBilgilerAktariliyor);
        if (!readRecords(run, cc, item, yedekAl, report, read)) {
            disconnectQuietly(cc);
            read.outcome = DeviceRead::Outcome::Stopped;
        }
    } catch (const DeviceError& failure) {
        disconnectQuietly(cc);
        item.Failure = failure.what();
        read.failure = std::current_exception();
        read.outcome = DeviceRead::Outcome::ComponentFailed;
    } catch (const TerminalFailure& failure) {
        disconnectQuietly(cc);
        item.Failure = failure.what();
        read.outcome = DeviceRead::Outcome::TerminalFailed;
    } catch (const std::exception& failure) {
        // A file that cannot be written ends the run: the device's entry stays, so that the next
        // run finishes what this one could not.
        disconnectQuietly(cc);
        item.Failure = failure.what();
        read.failure = std::current_exception();
        read.outcome = DeviceRead::Outcome::RunEnded;
    }
    return read;
}

void placeDevice(RunFiles& run, DeviceTransferItem& item, DeviceRead& read,
                 TransferOutcome& outcome, DeviceReport& report, bool& stopAfter) {
    switch (read.outcome) {
        case DeviceRead::Outcome::NotConnected:
            report.status(item, kBaglantiKurulamadiDurumu);
            ++outcome.notConnected;
            return;
        case DeviceRead::Outcome::Stopped:
            outcome.stopped = true;
            report.status(item, kAktarimDurduruldu);
            return;
        case DeviceRead::Outcome::TerminalFailed:
        case DeviceRead::Outcome::ComponentFailed:
            report.status(item, kAktarimHataIleKesildi);
            return;
        case DeviceRead::Outcome::RunEnded:
            report.status(item, kAktarimHataIleKesildi);
            try {
                std::rethrow_exception(read.failure);
            } catch (const std::exception& e) {
                throw Error(aboutDevice(deviceName(item), e.what()));
            }
        case DeviceRead::Outcome::Spooled:
            break;
    }
    DeviceJournal& journal = *read.journal;
    try {
        const std::lock_guard held(run.lock);
        run.protocol.position(journal);
        run.protocol.place(journal);
    } catch (const std::exception& e) {
        item.LinesKept = e.what();
        item.Failure = read.brokenOff.empty() ? e.what() : read.brokenOff + "\n" + e.what();
        report.status(item, kAktarimHataIleKesildi);
        throw Error(aboutDevice(deviceName(item), item.Failure));
    }
    outcome.lines += read.lines;
    if (!read.brokenOff.empty()) {
        // The terminal broke off: what it gave is in both files, the entry keeps the rest.
        item.Failure = read.brokenOff;
        item.LinesKept = read.lines > 0
                             ? withThousands(read.lines) +
                                   " satır dosyalara yazıldı; kalan kayıtlar cihazda duruyor, "
                                   "bir sonraki aktarım onları okur"
                             : "Kayıtlar cihazda duruyor; bir sonraki aktarım onları okur";
        report.status(item, kAktarimHataIleKesildi);
        return;
    }
    // A backup file that failed ends the run after its device: its entry stays for it.
    if (run.protocol.backupFailedMidRun()) stopAfter = true;
    report.status(item, kAktarimTamamlandi);
    if (read.lines > 0) {
        item.Percent = 100;
        item.ShownPercent = 0;
        report.progress(item);
        item.ShownPercent = 100;
    }
    ++outcome.completed;
}

}  // namespace kestrova
