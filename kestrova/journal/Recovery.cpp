#include "journal/Recovery.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <optional>
#include <span>
#include <thread>

#include "device/ConnectCurrentDevice.h"
#include "device/DeviceNames.h"
#include "journal/LinePlacement.h"
#include "journal/RunProtocol.h"
#include "support/Cp1254.h"
#include "support/Error.h"
#include "support/Files.h"
#include "support/Text.h"
#include "transfer/TransferLine.h"
#include "transfer/TransferRules.h"

namespace kestrova {
namespace {

// The size and form of a file as it is now, without creating it (a file the run does not write).
JournalFile fileAsItIs(const std::string& path) {
    JournalFile f;
    f.path = path;
    if (path.empty() || !fileExists(path)) return f;
    const std::string content = readWholeFile(path);
    f.sizeBefore = static_cast<std::int64_t>(content.size());
    f.breakBefore = !content.empty() && content.back() != '\r' && content.back() != '\n';
    return f;
}

// The same, measured by the file's writer under its lock.
JournalFile fileAsItIs(RunProtocol& protocol, const std::string& path) {
    if (path.empty()) return {};
    AppendTarget& file = protocol.file(path);
    file.measure();
    return {path, file.size(), file.breakBefore()};
}

// "<folder>/<stem>-kurtarilan-<entry><extension>" beside `besideFile`.
std::string unplacedFilePath(const std::string& besideFile, const DeviceJournal& journal) {
    const std::filesystem::path beside = toPath(besideFile);
    const std::string entry = fromPath(toPath(journal.entryPath()).stem());
    return fromPath(beside.parent_path() / toPath(fromPath(beside.stem()) + "-kurtarilan-" + entry +
                                                  fromPath(beside.extension())));
}

std::string writeUnplaced(const std::string& besideFile, const DeviceJournal& journal,
                          const std::vector<std::string_view>& lines) {
    const std::string path = unplacedFilePath(besideFile, journal);
    std::string bytes;
    for (std::string_view line : lines) appendLineEncoding(bytes, line, false);
    writeFileAtomically(path, bytes);
    return path;
}

// One file's share of the report.
std::string fileReport(const std::string& name, const FilePlacement& p,
                       const std::string& unplacedPath, const std::string& why) {
    std::string text = name + ": ";
    if (!unplacedPath.empty()) {
        const std::string count = withThousands(static_cast<std::int64_t>(p.unplaced.size()));
        text +=
            why + " dosyada olmayan " + count + " satır '" + unplacedPath + "' dosyasına yazıldı";
        if (p.alreadyThere > 0)
            text +=
                " (cihazın diğer " + withThousands(p.alreadyThere) + " satırı dosyada zaten var)";
        text += ". O dosyadaki " + count +
                " satırı bu dosyaya kendiniz ekleyin; dosyada olan satırlar oraya yazılmadı";
        return text;
    }
    text += withThousands(p.appended) + " satır eklendi";
    if (p.alreadyThere > 0) text += ", " + withThousands(p.alreadyThere) + " satır zaten vardı";
    if (p.othersAfter > 0 && p.appended > 0)
        text += ", başka bir aktarımın sonradan eklediği " + withThousands(p.othersAfter) +
                " satırın ardına";
    if (p.tornLineCut) text += ", aktarımın yarım kalmış son yazımı silindi";
    if (p.tornLeft)
        text +=
            "; aktarımın yarım kalmış bir satırı, ardından başka bir aktarımın satırları "
            "geldiği için yerinde bırakıldı (o satırı bordro programına almadan silin)";
    return text;
}

constexpr const char* kChangedSince =
    "dosya, aktarım kesildikten sonra boşaltılmış, kısalmış ya da değiştirilmiş; hiçbir "
    "baytına dokunulmadı,";

// The device's row now, for its connection: the operator may have corrected its address.
DeviceTransferItem reachedAs(const DeviceTransferItem& entry,
                             const std::optional<DeviceTransferItem>& current) {
    DeviceTransferItem item = entry;
    if (!current) return item;
    item.BaglantiTipi = current->BaglantiTipi;
    item.IPAdres = current->IPAdres;
    item.Port = current->Port;
    item.PasswordValue = current->PasswordValue;
    item.CihazAdi = current->CihazAdi;
    return item;
}

void disconnectQuietly(DeviceControl& cc) {
    try {
        cc.Disconnect();
    } catch (...) {
        // a stale connection does not keep the recovery from going on
    }
}

// Begun: the records the cut-off run took from the terminal are read again and spooled.
// Returns false when there is nothing to place (the entry is done then, `out` saying why).
bool takeAgain(DeviceControl& cc, DeviceJournal& journal, RunProtocol& protocol,
               const std::string& outputPath, const std::optional<DeviceTransferItem>& current,
               EntryRecovery& out) {
    const JournalEntry& j = journal.entry();
    const bool wroteStraight = j.earlierOutput.has_value();
    if (j.wholeLog && !wroteStraight) {
        // Nothing is marked on the terminal when the whole log is read, and no line was written.
        out.report = "Yarıda kesilen yedek aktarımı: " + deviceName(j.device) +
                     " cihazının kayıtları cihazda olduğu gibi duruyor; hiçbir dosyaya satır "
                     "yazılmamıştı.";
        return false;
    }
    for (const std::string& path : {j.output.path, j.backup.path})
        if (const std::string why = protocol.owed(path); !why.empty()) throw Error(why);
    const DeviceTransferItem item = reachedAs(j.device, current);
    disconnectQuietly(cc);
    if (!connectTransferItem(cc, item))
        throw Error("cihaza bağlantı kurulamadı (" + connectionText(item) +
                    "). Kesilen aktarımın cihazdan aldığı kayıtlar cihazda okunmuş olarak "
                    "duruyor; cihaza ulaşılabildiğinde bir sonraki aktarım onları yeniden okuyup "
                    "dosyalara yazar. O zamana kadar bu cihazın kayıtlarını silmeyin");
    std::int64_t first = 0, end = j.logCount;
    if (!j.wholeLog) {
        std::int32_t unreadNow = 0, countNow = 0;
        cc.SetReadMark(true);
        const bool unreadKnown = cc.GetDeviceStatus(item.MakineNo, 6, unreadNow);
        cc.SetReadMark(false);
        const bool countKnown = cc.GetDeviceStatus(item.MakineNo, 8, countNow);
        if (!unreadKnown || !countKnown) {
            disconnectQuietly(cc);
            throw Error(
                "cihaz kayıt sayısını bildirmedi; kesilen aktarımın aldığı kayıtlar "
                "bulunamadı. Bir sonraki aktarım yeniden dener");
        }
        first = j.logCount - j.unreadCount + j.recordsDone;
        end = std::int64_t{countNow} - unreadNow;
        // Fewer records than before, or a read pointer that went back: the log was cleared (and
        // maybe filled again) since; what the cut-off run took cannot be read again.
        if (countNow < j.logCount || end < first) {
            disconnectQuietly(cc);
            out.linesOutside = true;
            out.report = "Yarıda kesilen aktarım: " + deviceName(item) +
                         " cihazının kayıtları, aktarım kesildikten sonra cihazdan silinmiş; "
                         "kesilen aktarımın cihazdan aldığı en çok " +
                         withThousands(j.unreadCount - j.recordsDone) +
                         " kayıt yeniden okunamadı ve hiçbir dosyada yok. Eksikleri cihazın "
                         "kendi yedeğinden ya da personelin kayıtlarından tamamlayın.";
            return false;
        }
        if (end == first) {
            disconnectQuietly(cc);
            out.report = "Yarıda kesilen aktarım: " + deviceName(item) +
                         " cihazından kayıt alınmadan durmuştu; kayıtlar cihazda duruyor ve bu "
                         "aktarımda okunacak.";
            return false;
        }
    }
    const LineRules rules{item.CihazNo, item.GCTip, utf8ToCp1254(j.EntryText),
                          utf8ToCp1254(j.ExitText), j.bounds};
    cc.SetReadMark(false);
    cc.LoadLogRecords(item.MakineNo);
    std::string spool;
    std::int64_t index = 0, lines = 0;
    LogRecord record;
    while (index < end && cc.FetchLogRecord(item.MakineNo, record)) {
        if (index >= first && appendRecordLine(rules, record, spool)) ++lines;
        ++index;
    }
    disconnectQuietly(cc);
    if (index < end)
        throw Error("cihaz kayıtlarının yalnızca " + withThousands(index) + " tanesini verdi (" +
                    withThousands(end) + " bekleniyordu). Bir sonraki aktarım yeniden dener");
    // Written straight into the files (earlier version): its lines may be there already.
    // An output file that is no longer the program's is only read (its lines go beside the new
    // one).
    const JournalFile output = wroteStraight ? *j.earlierOutput
                               : samePath(j.output.path, outputPath)
                                   ? fileAsItIs(protocol, j.output.path)
                                   : fileAsItIs(j.output.path);
    const JournalFile backup = wroteStraight ? j.earlierBackup.value_or(JournalFile{})
                                             : fileAsItIs(protocol, j.backup.path);
    journal.taken(spool, lines, output, backup);
    return true;
}

// One file gets the lines it lacks, written but not yet flushed: its writer is added to
// `toFlush` (see flushSideBySide). Returns the text for the report.
std::string placeInto(DeviceJournal& journal, RunProtocol& protocol, bool isOutput,
                      const std::string& outputPath, const std::vector<std::string_view>& lines,
                      EntryRecovery& out, std::vector<AppendTarget*>& toFlush) {
    const JournalEntry& j = journal.entry();
    const JournalFile& f = isOutput ? j.output : j.backup;
    const std::string name =
        isOutput ? std::string("Çıktı dosyası") : "yedek dosyası '" + f.path + "'";
    FilePlacement p;
    std::string unplaced, why = kChangedSince;
    if (isOutput && !samePath(f.path, outputPath)) {
        // The operator chose another output file since: the lines the old one lacks go beside
        // the new one, and the old one is left as it is. A device whose turn had not come has
        // none of its lines in it.
        if (f.positioned())
            p = linesNotIn(f.path, lines);
        else
            p.unplaced = lines;
        why = "çıktı dosyası, aktarım kesildikten sonra değiştirilmiş ('" + f.path + "' yerine '" +
              outputPath + "');";
        if (!p.unplaced.empty()) unplaced = writeUnplaced(outputPath, journal, p.unplaced);
    } else {
        if (const std::string owed = protocol.owed(f.path); !owed.empty()) throw Error(owed);
        // Its turn had not come: none of its lines is in the file, and they go at its end,
        // recorded first so that a recovery cut off now finds them there.
        if (!f.positioned()) {
            const JournalFile now = fileAsItIs(protocol, f.path);
            journal.movedOn(isOutput, now.sizeBefore, now.breakBefore, 0);
        }
        const std::size_t before =
            static_cast<std::size_t>(std::clamp<std::int64_t>(f.linesBefore, 0, std::ssize(lines)));
        AppendTarget& file = protocol.file(f.path);
        p = placeLines(
            file, f.sizeBefore, f.breakBefore,
            std::span<const std::string_view>(lines).subspan(before),
            [&](std::int64_t size, bool form, std::int64_t placed) {
                journal.movedOn(isOutput, size, form, placed);
            },
            false);
        if (std::find(toFlush.begin(), toFlush.end(), &file) == toFlush.end())
            toFlush.push_back(&file);
        p.alreadyThere += static_cast<std::int64_t>(before);
        if (isOutput) out.outputLines += p.appended;
        if (!p.unplaced.empty()) unplaced = writeUnplaced(f.path, journal, p.unplaced);
    }
    if (!unplaced.empty()) out.linesOutside = true;
    return fileReport(name, p, unplaced, why);
}

// The files are flushed side by side; one that fails is cut back to its whole lines. Returns the
// first failure (the output file's before the backup file's), none when all were flushed;
// `flushed` tells which were.
std::exception_ptr flushSideBySide(const std::vector<AppendTarget*>& files,
                                   std::vector<bool>& flushed) {
    std::vector<std::exception_ptr> failures(files.size());
    const auto flushOne = [&](std::size_t i) {
        try {
            files[i]->flush();
        } catch (...) {
            failures[i] = std::current_exception();
            files[i]->cutToWholeLines();
        }
    };
    std::optional<std::thread> side;
    if (files.size() > 1) side.emplace(flushOne, 1);
    if (!files.empty()) flushOne(0);
    if (side) side->join();
    flushed.clear();
    for (const auto& failure : failures) flushed.push_back(!failure);
    for (const auto& failure : failures)
        if (failure) return failure;
    return nullptr;
}

// Taken: both files get the spool's lines. A damaged spool gives what it still holds.
void placeTaken(DeviceJournal& journal, RunProtocol& protocol, const std::string& outputPath,
                EntryRecovery& out) {
    const JournalEntry& j = journal.entry();
    std::string spool, damage;
    try {
        spool = journal.readSpool();
    } catch (const Error& e) {
        std::int64_t missing = 0;
        spool = journal.readDamagedSpool(missing);
        damage = " Cihazın satır dosyası bozuk (" + withFullStop(e.what()) + " Okunabilen " +
                 withThousands(static_cast<std::int64_t>(splitLines(spool).size())) +
                 " satır yerine yazıldı";
        if (missing > 0) {
            out.linesOutside = true;
            damage += "; " + withThousands(missing) +
                      " satır bulunamadı: bu cihazın o aktarımda alınan kayıtlarından bu kadarı "
                      "hiçbir dosyada yok, cihazın kendi yedeğinden tamamlayın";
        }
        damage += ".";
    }
    const std::vector<std::string_view> lines = splitLines(spool);
    std::string text = deviceName(j.device) + " cihazının yarım kalan aktarımı tamamlandı (" +
                       withThousands(static_cast<std::int64_t>(lines.size())) + " satır). ";
    // Both files get their lines first; then they are flushed side by side, and the entry notes
    // in one write which of them have the lines.
    const bool outputDue = !j.output.placed;
    const bool backupDue = !j.backup.path.empty() && !j.backup.placed;
    std::vector<AppendTarget*> toFlush;
    bool outputWritten = false, backupWritten = false;
    const auto settle = [&]() -> std::exception_ptr {
        std::vector<bool> flushed;
        const std::exception_ptr failure = flushSideBySide(toFlush, flushed);
        // A file not written to here got its lines beside it, or had them all.
        const auto onDisk = [&](bool written, const std::string& path) {
            if (!written) return false;
            for (std::size_t i = 0; i < toFlush.size(); ++i)
                if (samePath(toFlush[i]->path(), path)) return static_cast<bool>(flushed[i]);
            return true;
        };
        journal.placed(outputDue && onDisk(outputWritten, j.output.path),
                       backupDue && onDisk(backupWritten, j.backup.path));
        return failure;
    };
    try {
        if (outputDue) {
            text += placeInto(journal, protocol, true, outputPath, lines, out, toFlush);
            outputWritten = true;
        } else {
            text += "Çıktı dosyasında satırların hepsi vardı";
        }
        if (backupDue) {
            text += "; " + placeInto(journal, protocol, false, outputPath, lines, out, toFlush);
            backupWritten = true;
        }
    } catch (...) {
        // What is written so far is flushed and noted, so that only the rest waits.
        settle();
        throw;
    }
    if (const std::exception_ptr failure = settle()) std::rethrow_exception(failure);
    out.report += text + "." + damage;
}

}  // namespace

std::string deviceName(const DeviceTransferItem& item) {
    return deviceName(item.CihazAdi, item.CihazNo);
}

std::string connectionText(const DeviceTransferItem& item) {
    switch (item.BaglantiTipi) {
        case 1:
            return item.IPAdres + ":" + std::to_string(item.Port);
        case 2:
            return "COM" + std::to_string(item.Port);
        case 3:
            return "USB";
        default:
            return "bağlantı tipi seçilmemiş";
    }
}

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

EntryRecovery recoverEntry(DeviceControl& cc, DeviceJournal& journal, RunProtocol& protocol,
                           const std::string& outputPath,
                           const std::optional<DeviceTransferItem>& current) {
    EntryRecovery out;
    try {
        if (journal.entry().state == JournalEntry::State::Taken) {
            placeTaken(journal, protocol, outputPath, out);
            if (!journal.entry().moreOnTerminal) {
                journal.done();
                return out;
            }
            // A device broken off in the middle: the rest of its records are on the terminal.
            journal.continueOnTerminal();
            out.report += " ";
        }
        EntryRecovery again;
        if (!takeAgain(cc, journal, protocol, outputPath, current, again)) {
            journal.done();
            out.report += again.report;
            out.linesOutside = out.linesOutside || again.linesOutside;
            return out;
        }
        placeTaken(journal, protocol, outputPath, out);
        journal.done();
        return out;
    } catch (const std::exception& e) {
        std::string text =
            "Yarım kalan aktarım bitirilemedi: " + deviceName(journal.entry().device) + ": " +
            withFullStop(e.what());
        if (journal.entry().state == JournalEntry::State::Taken)
            text += " Cihazın satırları '" + journal.spoolPath() +
                    "' dosyasında güvende; sorun giderildiğinde bir sonraki aktarım onları "
                    "dosyalara yazar.";
        throw Error(text);
    }
}

}  // namespace kestrova
