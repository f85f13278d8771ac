/*
 * Finishes the journal entry of a device whose transfer was cut off, and returns the text that
 * tells the operator what happened. recoverEntry drives it by the entry's state: a Taken entry has
 * its spool checked and its lines placed, any other has its records read again from the terminal
 * into a spool and then placed the same way. A Taken entry with more on the terminal goes through
 * both in turn. The journal is advanced after each finished step and the entry is done only at the
 * end, so a failure in between leaves it for the next run to take up where this one stopped.
 */
#include "transfer/Recovery.h"

#include <filesystem>

#include "device/DeviceNames.h"
#include "support/Cp1254.h"
#include "support/Error.h"
#include "support/Files.h"
#include "support/Text.h"
#include "transfer/AttendanceTransfer.h"
#include "transfer/LinePlacement.h"
#include "transfer/LineSink.h"

namespace kestrova {
namespace {

// The spool's lines, each without its CR LF.
std::vector<std::string_view> splitLines(std::string_view spool) {
    // The views point into the caller's spool text, which must outlive them and stay unchanged;
    // placeTaken keeps it in a local for that reason.
    std::vector<std::string_view> lines;
    while (!spool.empty()) {
        const std::size_t at = spool.find("\r\n");
        // A tail without CR LF is no whole line and is left out; going on would also add 2 to npos
        // below.
        if (at == std::string_view::npos) break;
        lines.push_back(spool.substr(0, at));
        spool.remove_prefix(at + 2);
    }
    return lines;
}

// The size and form of a file as it is now, without creating it.
JournalFile fileAsItIs(const std::string& path) {
    JournalFile f;
    f.path = path;
    // Opening for append would create the file, hence the check first. A missing file, or no path
    // at all, keeps the default position.
    if (path.empty() || !fileExists(path)) return f;
    AppendFile file(path);
    f.sizeBefore = file.size();
    // A negative last byte means an empty file, which needs no break. A file ending in "7" gives
    // true, so its lines go in as CR LF + line; one ending in "\n" gives false.
    f.breakBefore = file.initialLastByte() >= 0 && file.initialLastByte() != '\r' &&
                    file.initialLastByte() != '\n';
    return f;
}

// "<folder>/<stem>-kurtarilan-<entry><extension>" beside `besideFile`.
std::string unplacedFilePath(const std::string& besideFile, const DeviceJournal& journal) {
    const std::filesystem::path beside = toPath(besideFile);
    // The entry's own name keeps the files of different entries apart and gives the same path when
    // one entry is tried again: "giris.txt" with entry "0007" becomes "giris-kurtarilan-0007.txt".
    const std::string entry = fromPath(toPath(journal.entryPath()).stem());
    return fromPath(beside.parent_path() / toPath(fromPath(beside.stem()) + "-kurtarilan-" + entry +
                                                  fromPath(beside.extension())));
}

std::string writeUnplaced(const std::string& besideFile, const DeviceJournal& journal,
                          const std::vector<std::string_view>& lines) {
    const std::string path = unplacedFilePath(besideFile, journal);
    std::string bytes;
    // This file is made whole from nothing, so each line ends in CR LF whatever form the file
    // beside it uses.
    for (std::string_view line : lines) appendLineEncoding(bytes, line, false);
    writeFileAtomically(path, bytes);
    return path;
}

// One file's share of the report.
std::string fileReport(const std::string& name, const FilePlacement& p,
                       const std::string& unplacedPath, const std::string& why) {
    std::string text = name + ": ";
    // A path here means that lines were left out; only then is `why` used, and it must read on
    // into the count that follows.
    if (!unplacedPath.empty()) {
        text += why + " " + withThousands(static_cast<std::int64_t>(p.unplaced.size())) +
                " satır eklenmedi, '" + unplacedPath +
                "' dosyasına yazıldı. Bu satırların daha önce alınıp alınmadığına bakın; "
                "alınmadıysa o dosyadaki satırları kendiniz ekleyin";
        if (p.alreadyThere > 0)
            text += " (" + withThousands(p.alreadyThere) + " satır zaten vardı)";
        return text;
    }
    text += withThousands(p.appended) + " satır eklendi";
    if (p.alreadyThere > 0) text += ", " + withThousands(p.alreadyThere) + " satır zaten vardı";
    if (p.tornLineCut) text += ", aktarımın yarım kalmış son satırı silindi";
    return text;
}

constexpr const char* kChangedSince =
    "dosya, aktarım kesildikten sonra değişmiş (boşaltılmış, kısalmış ya da başka bir program "
    "yazmış); hiçbir satırına dokunulmadı,";

// Begun: the records the cut-off run took from the terminal are read again and spooled.
// Returns false when it had taken none (the entry is done then, with `report` saying so).
bool takeAgain(DeviceControl& cc, DeviceJournal& journal, std::string& report) {
    const JournalEntry& j = journal.entry();
    const DeviceTransferItem& item = j.device;
    const bool wroteStraight = j.earlierOutput.has_value();
    if (j.wholeLog && !wroteStraight) {
        // Nothing is marked on the terminal when the whole log is read, and no line was written.
        report = "Yarıda kesilen yedek aktarımı: " + deviceName(item) +
                 " cihazının kayıtları cihazda olduğu gibi duruyor; hiçbir dosyaya satır "
                 "yazılmamıştı.";
        return false;
    }
    try {
        cc.Disconnect();
    } catch (...) {
        // a stale connection does not keep the recovery from starting
    }
    if (!connectTransferItem(cc, item))
        throw Error(
            "cihaza bağlantı kurulamadı. Kesilen aktarımın cihazdan aldığı kayıtlar "
            "cihazda okunmuş olarak duruyor; cihaza ulaşılabildiğinde bir sonraki aktarım "
            "onları yeniden okuyup dosyalara yazar. O zamana kadar bu cihazın kayıtlarını "
            "silmeyin");
    // For a whole log the range is simply its first logCount records; records added since lie
    // beyond it.
    std::int64_t first = 0, end = j.logCount;
    if (!j.wholeLog) {
        std::int32_t unreadNow = 0, countNow = 0;
        // The unread count is asked with the read mark on, the setting readRecords also has when
        // it asks; the mark goes off again at once.
        cc.SetReadMark(true);
        const bool unreadKnown = cc.GetDeviceStatus(item.MakineNo, 6, unreadNow);
        cc.SetReadMark(false);
        const bool countKnown = cc.GetDeviceStatus(item.MakineNo, 8, countNow);
        if (!unreadKnown || !countKnown) {
            cc.Disconnect();
            throw Error(
                "cihaz kayıt sayısını bildirmedi; kesilen aktarımın aldığı kayıtlar "
                "bulunamadı. Bir sonraki aktarım yeniden dener");
        }
        // Indexes count from the start of the log, with the unread records taken to be its last
        // ones. With 1000 records, 40 of them unread, and 15 already done, first is 1000 - 40 + 15
        // = 975.
        first = j.logCount - j.unreadCount + j.recordsDone;
        // In a log that has shrunk the old indexes no longer point at the same records, so nothing
        // can be read by position.
        if (countNow < j.logCount) {
            cc.Disconnect();
            report = "Yarıda kesilen aktarım: " + deviceName(item) +
                     " cihazının kayıtları cihazdan silinmiş; kesilen aktarımın aldığı " +
                     withThousands(j.unreadCount) +
                     " kayıt yeniden okunamadı. Eksikleri cihazın yedeğinden ya da o günün "
                     "yedek dosyasından tamamlayın.";
            return false;
        }
        // What is read now but was unread then is what the cut-off run took. Continuing the
        // example: 1010 records now, 30 unread, gives end 980, so records 975 to 979 are read
        // again. With 35 unread, end is 975 and nothing was taken.
        end = std::int64_t{countNow} - unreadNow;
        if (end <= first) {
            cc.Disconnect();
            report = "Yarıda kesilen aktarım: " + deviceName(item) +
                     " cihazından kayıt alınmadan durmuştu; kayıtlar cihazda duruyor ve bu "
                     "aktarımda okunacak.";
            return false;
        }
    }
    // The texts and date bounds come from the entry, not from today's settings, so the lines come
    // out as the cut-off run made them and can be matched against those already in a file.
    const LineRules rules{item.CihazNo, item.GCTip, utf8ToCp1254(j.EntryText),
                          utf8ToCp1254(j.ExitText), j.bounds};
    // Reading again must mark nothing: records past `end` are still unread and belong to the next
    // ordinary read. The whole-log path has not set the mark before this point.
    cc.SetReadMark(false);
    cc.LoadLogRecords(item.MakineNo);
    std::string spool, line;
    std::int64_t index = 0, lines = 0;
    LogRecord record;
    while (index < end && cc.FetchLogRecord(item.MakineNo, record)) {
        // The index also counts records before `first` and those that give no line; skipping
        // either would shift the range.
        if (index >= first && makeRecordLine(rules, record, line)) {
            appendLineEncoding(spool, line, false);
            ++lines;
        }
        ++index;
    }
    cc.Disconnect();
    // Thrown before the journal is told anything, so a short read leaves the entry as it was and
    // no partial spool is placed.
    if (index < end)
        throw Error("cihaz kayıtlarının yalnızca " + withThousands(index) + " tanesini verdi (" +
                    withThousands(end) + " bekleniyordu). Bir sonraki aktarım yeniden dener");
    // Written straight into the files (earlier version): its lines may be there already.
    const JournalFile output = wroteStraight ? *j.earlierOutput : fileAsItIs(j.output.path);
    const JournalFile backup = wroteStraight ? *j.earlierBackup : fileAsItIs(j.backup.path);
    // The file positions are fixed here, before any line is placed; placeTaken compares the files
    // from these offsets on, also when it is repeated.
    journal.taken(spool, lines, output, backup);
    return true;
}

// Puts the spooled lines into the output file, then the backup, noting each in the journal as it
// is finished. A retry skips a file already noted; one written but not yet noted is matched line
// by line, so with 2 of 5 lines present only 3 are appended.
std::string placeTaken(DeviceJournal& journal, const std::string& outputPath, long long waitMs) {
    const std::string spool = journal.readSpool();
    const std::vector<std::string_view> lines = splitLines(spool);
    const JournalEntry& j = journal.entry();
    std::string text = deviceName(j.device) + " cihazının yarım kalan aktarımı tamamlandı (" +
                       withThousands(static_cast<std::int64_t>(lines.size())) + " satır). ";
    if (!j.output.placed) {
        FilePlacement p;
        std::string unplaced, why = kChangedSince;
        if (j.output.path != outputPath) {
            // The operator chose another output file since: the lines the old one lacks go
            // beside the new one, and the old one is left as it is.
            p = linesAlreadyIn(j.output.path, j.output.sizeBefore, j.output.breakBefore, lines);
            why = "çıktı dosyası, aktarım kesildikten sonra değiştirilmiş ('" + j.output.path +
                  "' yerine '" + outputPath + "');";
            // Only the lines after the matched ones are written out; when the old file holds them
            // all, no extra file is made.
            if (!p.unplaced.empty()) unplaced = writeUnplaced(outputPath, journal, p.unplaced);
        } else {
            p = placeLines(j.output.path, j.output.sizeBefore, j.output.breakBefore, lines, waitMs);
            if (!p.unplaced.empty()) unplaced = writeUnplaced(j.output.path, journal, p.unplaced);
        }
        // Noted only after any unplaced lines are in their own file; if that write throws, the
        // output file is tried again. The argument picks the file: true for the output, false for
        // the backup.
        journal.placed(true);
        text += fileReport("Çıktı dosyası", p, unplaced, why);
    } else {
        text += "Çıktı dosyasında satırların hepsi vardı";
    }
    // An empty path means that the entry has no backup file.
    if (!j.backup.path.empty() && !j.backup.placed) {
        const FilePlacement p =
            placeLines(j.backup.path, j.backup.sizeBefore, j.backup.breakBefore, lines, waitMs);
        std::string unplaced;
        if (!p.unplaced.empty()) unplaced = writeUnplaced(j.backup.path, journal, p.unplaced);
        journal.placed(false);
        text +=
            "; " + fileReport("yedek dosyası '" + j.backup.path + "'", p, unplaced, kChangedSince);
    }
    return text + ".";
}

// A taken entry whose spool is gone or damaged (removed or changed by hand) can place nothing
// and the terminal has marked its records: it is set aside and said, so that it blocks nothing.
std::string spoolLost(DeviceJournal& journal) {
    try {
        // Called only to see whether it throws; an empty result tells recoverEntry that the spool
        // can be used.
        journal.readSpool();
        return {};
    } catch (const Error& e) {
        const std::string aside = journal.entryPath() + ".bozuk";
        try {
            renameFileDurably(journal.entryPath(), aside);
        } catch (const Error&) {
            // With the rename failed the entry is still in place, so this is an error and not a
            // finished report.
            throw Error(std::string(e.what()) + ". Aktarım günlüğü bir kenara alınamadı.");
        }
        return "Yarım kalan aktarım bitirilemedi: " + deviceName(journal.entry().device) +
               " cihazının satırlarını tutan dosya yok ya da değişmiş (" + e.what() +
               "). Bu cihazdan alınmış " + withThousands(journal.entry().spoolLines) +
               " satır dosyalara eklenemedi; cihazın kayıtlarını \"Cihazlardan yedekleri al\" "
               "ile yeniden aktarıp eksikleri tamamlayın. Günlük '" +
               aside + "' olarak saklandı.";
    }
}

}  // namespace

std::string deviceName(const DeviceTransferItem& item) {
    return deviceName(item.CihazAdi, item.CihazNo);
}

std::string recoverEntry(DeviceControl& cc, DeviceJournal& journal, const std::string& outputPath,
                         long long waitMs) {
    try {
        std::string report;
        if (journal.entry().state == JournalEntry::State::Taken) {
            // Must come before placeTaken, whose own read of the spool would throw and leave the
            // entry to fail again on each run.
            if (const std::string lost = spoolLost(journal); !lost.empty()) return lost;
            report = placeTaken(journal, outputPath, waitMs);
            if (!journal.entry().moreOnTerminal) {
                journal.done();
                return report;
            }
            // A device broken off in the middle: the rest of its records are on the terminal.
            journal.continueOnTerminal();
            report += " ";
        }
        std::string rest;
        // False means there is nothing to read again, so the entry ends here; what was placed
        // above is still reported.
        if (!takeAgain(cc, journal, rest)) {
            journal.done();
            return report + rest;
        }
        report += placeTaken(journal, outputPath, waitMs);
        journal.done();
        return report;
    } catch (const std::exception& e) {
        std::string text =
            "Yarım kalan aktarım bitirilemedi: " + deviceName(journal.entry().device) + ": " +
            withFullStop(e.what());
        // The state is asked at the moment of failure: the promise that the lines are on disk is
        // added only for a Taken entry, not when reading the terminal again failed.
        if (journal.entry().state == JournalEntry::State::Taken)
            text += " Cihazın satırları '" + journal.spoolPath() +
                    "' dosyasında güvende; sorun giderildiğinde bir sonraki aktarım onları "
                    "dosyalara yazar.";
        throw Error(text);
    }
}

}  // namespace kestrova
