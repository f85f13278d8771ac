#include "journal/DeviceJournal.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <filesystem>
#include <map>
#include <unordered_map>

#include "support/Clock.h"
#include "support/Error.h"
#include "support/Files.h"
#include "support/Text.h"

namespace kestrova {
namespace {

// An entry is a small text of "key=value" lines (UTF-8, CR LF) between a header and "Son";
// values never hold a line break.
constexpr const char* kHeader = "KestrovaYarimAktarim=2";
constexpr const char* kEarlierHeader = "KestrovaYarimAktarim=1";
constexpr const char* kEntryExtension = ".yarim";
constexpr const char* kSpoolExtension = ".txt";

using Values = std::map<std::string, std::string>;

struct Parsed {
    std::string header;
    Values values;
};

// The header and the values; none when the text was not written whole (unless `partly`: then
// whatever values it holds).
std::optional<Parsed> parse(const std::string& content, bool partly = false) {
    Parsed parsed;
    bool endSeen = false;
    std::size_t start = 0;
    while (start < content.size()) {
        std::size_t end = content.find("\r\n", start);
        if (end == std::string::npos) end = content.size();
        const std::string line = content.substr(start, end - start);
        start = end + 2;
        if (parsed.header.empty()) {
            parsed.header = line;
        } else if (line == "Son") {
            endSeen = true;
        } else if (const auto eq = line.find('='); eq != std::string::npos) {
            parsed.values[line.substr(0, eq)] = line.substr(eq + 1);
        }
    }
    if (!endSeen && !partly) return std::nullopt;
    return parsed;
}

class Reader {
  public:
    Reader(const Values& values, const std::string& path) : values_(values), path_(path) {}
    std::int64_t number(const std::string& key) const {
        const auto it = values_.find(key);
        std::int64_t value = 0;
        if (it == values_.end() ||
            std::from_chars(it->second.data(), it->second.data() + it->second.size(), value).ec !=
                std::errc())
            throw Error("'" + path_ + "' aktarım günlüğü okunamıyor: '" + key + "' değeri yok");
        return value;
    }
    std::int32_t small(const std::string& key) const {
        return static_cast<std::int32_t>(number(key));
    }
    std::string text(const std::string& key) const {
        const auto it = values_.find(key);
        return it == values_.end() ? std::string() : it->second;
    }
    bool has(const std::string& key) const { return values_.count(key) != 0; }

  private:
    const Values& values_;
    const std::string& path_;
};

void readDevice(const Reader& r, JournalEntry& j) {
    j.device.CihazAdi = r.text("CihazAdi");
    j.device.CihazNo = r.small("CihazNo");
    j.device.MakineNo = r.small("MakineNo");
    j.device.BaglantiTipi = r.small("BaglantiTipi");
    j.device.IPAdres = r.text("IPAdres");
    j.device.Port = r.small("Port");
    j.device.BaudRate = r.small("BaudRate");
    j.device.PasswordValue = r.small("PasswordValue");
    j.device.GCTip = r.small("GCTip");
    j.EntryText = r.text("GirisSTR");
    j.ExitText = r.text("CikisSTR");
    j.bounds.DateFilterOn = r.number("TarihSuzgeci") != 0;
    j.bounds.FromDay = r.small("Baslangic");
    j.bounds.ToDay = r.small("Bitis");
    j.wholeLog = r.number("ButunKayitlar") != 0;
    j.logCount = r.number("KayitSayisi");
    j.unreadCount = r.number("OkunmamisSayisi");
    j.recordsDone = r.has("AlinanKayit") ? r.number("AlinanKayit") : 0;
    j.moreOnTerminal = r.has("DevamiCihazda") && r.number("DevamiCihazda") != 0;
    j.programFolder = r.text("ProgramKlasoru");
}

JournalFile readFile(const Reader& r, const std::string& key) {
    JournalFile f;
    f.path = r.text(key);
    f.sizeBefore = r.number(key + "Boyu");
    f.breakBefore = r.number(key + "SatirOncesi") != 0;
    f.placed = r.number(key + "Tamam") != 0;
    f.linesBefore = r.has(key + "OncekiSatir") ? r.number(key + "OncekiSatir") : 0;
    return f;
}

JournalEntry readEntry(const Parsed& parsed, const std::string& path) {
    const Reader r(parsed.values, path);
    JournalEntry j;
    readDevice(r, j);
    const std::string state = r.text("Durum");
    if (state == "Alindi") {
        j.state = JournalEntry::State::Taken;
        j.spoolLines = r.number("SatirSayisi");
        j.spoolBytes = r.number("SatirBoyu");
        j.output = readFile(r, "KayitDosyasi");
        j.backup = readFile(r, "YedekDosyasi");
        if (j.output.path.empty())
            throw Error("'" + path + "' aktarım günlüğü okunamıyor: çıktı dosyası yazılı değil");
    } else if (state == "Basladi") {
        j.output.path = r.text("KayitDosyasi");
        j.backup.path = r.text("YedekDosyasi");
        if (r.has("OncekiKayitDosyasi")) {
            j.earlierOutput = readFile(r, "OncekiKayitDosyasi");
            j.earlierBackup = readFile(r, "OncekiYedekDosyasi");
        }
    } else {
        throw Error("'" + path + "' aktarım günlüğü okunamıyor: durumu bilinmiyor");
    }
    return j;
}

// The journal of the earlier version: the run wrote straight into the files, whose sizes
// before the device it kept; its lines may be in them already.
JournalEntry readEarlierJournal(const Parsed& parsed, const std::string& path) {
    const Reader r(parsed.values, path);
    JournalEntry j;
    readDevice(r, j);
    if (!j.wholeLog && j.unreadCount < 0)
        throw Error("'" + path +
                    "' aktarım günlüğü okunamıyor: cihaz yeni kayıt sayısını "
                    "bildirmemişti");
    JournalFile output;
    output.path = r.text("KayitDosyasi");
    output.sizeBefore = r.number("KayitDosyasiBoyu");
    JournalFile backup;
    backup.path = r.text("YedekDosyasi");
    backup.sizeBefore = r.number("YedekDosyasiBoyu");
    if (output.path.empty())
        throw Error("'" + path + "' aktarım günlüğü okunamıyor: çıktı dosyası yazılı değil");
    j.earlierOutput = output;
    j.earlierBackup = backup;
    return j;
}

std::string entryText(const JournalEntry& j) {
    std::string out = std::string(kHeader) + "\r\n";
    const auto put = [&](const std::string& key, const std::string& value) {
        out += key + "=" + value + "\r\n";
    };
    const auto putNumber = [&](const std::string& key, std::int64_t value) {
        put(key, std::to_string(value));
    };
    put("Durum", j.state == JournalEntry::State::Taken ? "Alindi" : "Basladi");
    put("CihazAdi", j.device.CihazAdi);
    putNumber("CihazNo", j.device.CihazNo);
    putNumber("MakineNo", j.device.MakineNo);
    putNumber("BaglantiTipi", j.device.BaglantiTipi);
    put("IPAdres", j.device.IPAdres);
    putNumber("Port", j.device.Port);
    putNumber("BaudRate", j.device.BaudRate);
    putNumber("PasswordValue", j.device.PasswordValue);
    putNumber("GCTip", j.device.GCTip);
    put("GirisSTR", j.EntryText);
    put("CikisSTR", j.ExitText);
    putNumber("TarihSuzgeci", j.bounds.DateFilterOn ? 1 : 0);
    putNumber("Baslangic", j.bounds.FromDay);
    putNumber("Bitis", j.bounds.ToDay);
    putNumber("ButunKayitlar", j.wholeLog ? 1 : 0);
    putNumber("KayitSayisi", j.logCount);
    putNumber("OkunmamisSayisi", j.unreadCount);
    putNumber("AlinanKayit", j.recordsDone);
    putNumber("DevamiCihazda", j.moreOnTerminal ? 1 : 0);
    put("ProgramKlasoru", j.programFolder);
    const auto putFile = [&](const std::string& key, const JournalFile& file) {
        put(key, file.path);
        putNumber(key + "Boyu", file.sizeBefore);
        putNumber(key + "SatirOncesi", file.breakBefore ? 1 : 0);
        putNumber(key + "Tamam", file.placed ? 1 : 0);
        if (file.linesBefore > 0) putNumber(key + "OncekiSatir", file.linesBefore);
    };
    if (j.state == JournalEntry::State::Begun) {
        put("KayitDosyasi", j.output.path);
        put("YedekDosyasi", j.backup.path);
        // What a journal of the earlier version knew stays until the entry is done.
        if (j.earlierOutput) {
            putFile("OncekiKayitDosyasi", *j.earlierOutput);
            putFile("OncekiYedekDosyasi", j.earlierBackup.value_or(JournalFile{}));
        }
    } else {
        putNumber("SatirSayisi", j.spoolLines);
        putNumber("SatirBoyu", j.spoolBytes);
        putFile("KayitDosyasi", j.output);
        putFile("YedekDosyasi", j.backup);
    }
    out += "Son\r\n";  // an entry without this line was not written whole
    return out;
}

// "Cihaz007-20261215-181500-1234-1": unique in the folder, sorted by time within a second.
std::string newEntryName(const JournalEntry& j) {
    static std::atomic<unsigned> counter{0};
    const LocalDateTime t = localNow();
    return format("Cihaz%03d-%04d%02d%02d-%02d%02d%02d-%d-%u", j.device.CihazNo, t.year, t.month,
                  t.day, t.hour, t.minute, t.second, currentProcessId(), ++counter);
}

bool endsWith(const std::string& text, std::string_view end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

std::string withoutExtension(const std::string& path, std::string_view extension) {
    return path.substr(0, path.size() - extension.size());
}

// Moves a file that cannot be read aside, so that the next run does not stumble on it again.
std::string setAside(const std::string& path, const std::string& why) {
    std::string aside = path + ".bozuk";
    try {
        renameFileDurably(path, aside);
    } catch (const Error&) {
        aside = path;  // said under its own name; the next run finds it again
    }
    return "Okunamayan aktarım günlüğü bir kenara alındı: '" + aside + "' (" + why +
           "). İçindeki cihazın kayıtları dosyalarda eksikse o cihazı 'Cihazlardan yedekleri al' "
           "ile yeniden aktarın.";
}

}  // namespace

std::string journalFolder(const ProgramContext& context) {
    return context.path("Yarim");
}

DeviceJournal::DeviceJournal(std::string entryPath, JournalEntry entry)
    : entryPath_(std::move(entryPath)), entry_(std::move(entry)) {}

DeviceJournal DeviceJournal::begin(const ProgramContext& context, const JournalEntry& entry) {
    const std::string folder = journalFolder(context);
    try {
        createFolderDurably(folder);
    } catch (const Error& e) {
        throw Error(std::string(e.what()) +
                    ". Aktarım günlüğü yazılamadığı için cihazdan kayıt okunmadı");
    }
    DeviceJournal journal(folder + kPathSeparator + newEntryName(entry) + kEntryExtension, entry);
    journal.entry_.state = JournalEntry::State::Begun;
    journal.entry_.programFolder = context.ProgramFolder;
    try {
        journal.write();
    } catch (const Error& e) {
        throw Error(std::string(e.what()) +
                    ". Aktarım günlüğü yazılamadığı için cihazdan kayıt okunmadı");
    }
    return journal;
}

std::string DeviceJournal::spoolPath() const {
    return withoutExtension(entryPath_, kEntryExtension) + kSpoolExtension;
}

void DeviceJournal::write() {
    writeFileAtomically(entryPath_, entryText(entry_));
}

void DeviceJournal::spool(std::string_view lines) {
    if (!spoolFile_) {
        spoolFile_.emplace(spoolPath());
        // What an earlier, cut-off attempt left is not this spool.
        if (spoolFile_->size() > 0) spoolFile_->truncate(0);
    }
    if (lines.empty()) return;
    try {
        spoolFile_->write(lines);
        spoolFile_->startWriteback();
    } catch (...) {
        cutSpool();
        throw;
    }
}

void DeviceJournal::cutSpool() noexcept {
    // A spool that failed (a full disk) holds nothing the entry relies on (it is still Begun):
    // its bytes go, so that they take no room from the next device.
    try {
        if (spoolFile_) {
            spoolFile_->truncate(0);
            spoolFile_->sync();
        }
    } catch (...) {
        // removed with the entry, or by the next recovery of this entry
    }
    spoolFile_.reset();
}

void DeviceJournal::taken(std::string_view lines, std::int64_t lineCount, const JournalFile& output,
                          const JournalFile& backup, bool moreOnTerminal,
                          std::int64_t recordsDone) {
    spool(lines);
    try {
        spoolFile_->sync();
    } catch (...) {
        cutSpool();
        throw;
    }
    const std::int64_t spoolBytes = spoolFile_->size();
    spoolFile_.reset();
    entry_.state = JournalEntry::State::Taken;
    entry_.moreOnTerminal = moreOnTerminal;
    if (moreOnTerminal) entry_.recordsDone += recordsDone;
    entry_.spoolLines = lineCount;
    entry_.spoolBytes = spoolBytes;
    entry_.output = output;
    entry_.backup = backup;
    entry_.earlierOutput.reset();
    entry_.earlierBackup.reset();
    write();
}

void DeviceJournal::positioned(const JournalFile& output, const JournalFile& backup) {
    entry_.output = output;
    entry_.backup = backup;
    write();
}

void DeviceJournal::placed(bool output, bool backup) {
    if (!output && !backup) return;
    if (output) entry_.output.placed = true;
    if (backup) entry_.backup.placed = true;
    write();
}

void DeviceJournal::movedOn(bool output, std::int64_t sizeBefore, bool breakBefore,
                            std::int64_t linesBefore) {
    JournalFile& f = output ? entry_.output : entry_.backup;
    f.sizeBefore = sizeBefore;
    f.breakBefore = breakBefore;
    f.linesBefore += linesBefore;
    write();
}

void DeviceJournal::continueOnTerminal() {
    spoolFile_.reset();
    entry_.state = JournalEntry::State::Begun;
    entry_.moreOnTerminal = false;
    entry_.output.placed = entry_.backup.placed = false;
    write();
    removeFileDurably(spoolPath());
}

void DeviceJournal::done() {
    spoolFile_.reset();
    removeFileDurably(entryPath_);
    removeFileDurably(spoolPath());
}

std::string DeviceJournal::readSpool() const {
    std::string lines = readWholeFile(spoolPath());
    std::int64_t count = 0;
    for (std::size_t at = lines.find("\r\n"); at != std::string::npos;
         at = lines.find("\r\n", at + 2))
        ++count;
    if (static_cast<std::int64_t>(lines.size()) != entry_.spoolBytes || count != entry_.spoolLines)
        throw Error("'" + spoolPath() +
                    "' dosyası aktarım günlüğünün söylediği satırları tutmuyor (" +
                    withThousands(count) + " satır, " + withThousands(entry_.spoolLines) +
                    " bekleniyordu)");
    return lines;
}

void DeviceJournal::readSpoolPieces(const std::function<void(std::string_view)>& each) const {
    std::unique_ptr<FileSystem::File> file;
    if (const int err = fileSystem().open(spoolPath(), FileSystem::Open::Read, file))
        throw Error("'" + spoolPath() + "' dosyası açılamıyor: " + systemReason(err));
    constexpr std::size_t kPiece = 1 << 20;
    // Each read starts at a line's beginning: the part line after a piece's last whole line is
    // read again with the next piece rather than copied.
    std::string piece;
    std::size_t count = kPiece;
    for (std::int64_t at = 0;;) {
        if (const int err = file->readAt(at, count, piece))
            throw Error("'" + spoolPath() + "' dosyası okunamıyor: " + systemReason(err));
        const bool last = piece.size() < count;
        const std::size_t end = piece.rfind("\r\n");
        if (end == std::string::npos) {
            if (last) return;
            count *= 2;  // a line longer than a piece
            continue;
        }
        each(std::string_view(piece).substr(0, end + 2));
        if (last) return;
        at += static_cast<std::int64_t>(end + 2);
        count = kPiece;
    }
}

std::string DeviceJournal::readDamagedSpool(std::int64_t& missing) const {
    const std::string text = fileExists(spoolPath()) ? readWholeFile(spoolPath()) : std::string();
    const std::string own = format("%03d,", entry_.device.CihazNo);
    std::string kept;
    std::int64_t count = 0;
    for (std::string_view line : splitLines(text)) {
        // A line of this device as the transfer makes it: its number first, five fields after
        // it, nothing that no attendance line holds.
        const bool ownLine =
            line.substr(0, own.size()) == own && std::count(line.begin(), line.end(), ',') >= 5 &&
            std::none_of(line.begin(), line.end(),
                         [](char c) { return static_cast<unsigned char>(c) < 0x20; });
        if (!ownLine) continue;
        kept.append(line);
        kept += "\r\n";
        ++count;
    }
    missing = std::max<std::int64_t>(0, entry_.spoolLines - count);
    return kept;
}

std::vector<std::string_view> splitLines(std::string_view spool) {
    std::vector<std::string_view> lines;
    // Counted first: a spool of a million lines is split without moving them.
    lines.reserve(static_cast<std::size_t>(std::count(spool.begin(), spool.end(), '\n')));
    while (!spool.empty()) {
        const std::size_t at = spool.find("\r\n");
        if (at == std::string_view::npos) break;
        lines.push_back(spool.substr(0, at));
        spool.remove_prefix(at + 2);
    }
    return lines;
}

namespace {

// "Cihaz007-20261215-181500-1234-12": the date, time, process and counter from its end, as
// numbers, so that the entries sort in the order they were written.
std::vector<long long> writeOrder(const std::string& path) {
    const std::string name = fromPath(toPath(path).stem());
    std::vector<long long> key;
    std::size_t end = name.size();
    for (int field = 0; field < 4 && end != std::string::npos; ++field) {
        const std::size_t dash = name.rfind('-', end - 1);
        const std::size_t from = dash == std::string::npos ? 0 : dash + 1;
        key.insert(key.begin(), std::atoll(name.substr(from, end - from).c_str()));
        if (dash == std::string::npos || dash == 0) break;
        end = dash;
    }
    return key;
}

// A spool whose entry is gone. When the output file holds each of its lines, the run was cut off
// between removing the entry and the spool: it goes. Otherwise its lines may be in no file: it is
// kept aside and said.
void orphanSpool(const ProgramContext& context, const std::string& spool, JournalEntries& found) {
    try {
        const std::string text = readWholeFile(spool);
        const std::vector<std::string_view> lines = splitLines(text);
        const std::string output = fileExists(context.OutputFilePath)
                                       ? readWholeFile(context.OutputFilePath)
                                       : std::string();
        std::unordered_map<std::string_view, std::int64_t> there;
        for (std::string_view line : splitLines(output)) ++there[line];
        const bool allThere = std::all_of(lines.begin(), lines.end(), [&](std::string_view l) {
            const auto it = there.find(l);
            return it != there.end() && it->second-- > 0;
        });
        if (allThere) {
            removeFileDurably(spool);
            return;
        }
        const std::string aside = spool + ".sahipsiz";
        renameFileDurably(spool, aside);
        found.lost.push_back(
            "Aktarım günlüğü silinmiş bir cihaz satır dosyası bulundu: '" + aside + "' (" +
            withThousands(static_cast<std::int64_t>(lines.size())) +
            " satır). Bu satırlar çıktı dosyasında yok; hangi cihazdan geldiklerine bakıp eksik "
            "olanları çıktı ve yedek dosyasına kendiniz ekleyin.");
    } catch (const Error& e) {
        found.lost.push_back("Aktarım günlüğü silinmiş bir cihaz satır dosyası okunamadı: " +
                             withFullStop(e.what()));
    }
}

}  // namespace

JournalEntries readJournalEntries(const ProgramContext& context) {
    JournalEntries found;
    // A journal of the earlier version becomes an entry of its own, first, with every size it
    // knew; the old file goes only once that entry is durable.
    const std::string earlier = context.path("Aktarim.yarim");
    if (fileExists(earlier)) {
        try {
            const auto parsed = parse(readWholeFile(earlier));
            if (!parsed || parsed->header != kEarlierHeader) throw Error("dosya eksik ya da bozuk");
            DeviceJournal converted =
                DeviceJournal::begin(context, readEarlierJournal(*parsed, earlier));
            removeFileDurably(earlier);
            found.entries.push_back(std::move(converted));
        } catch (const Error& e) {
            found.damaged.push_back(setAside(earlier, e.what()));
        }
    }
    const std::string folder = journalFolder(context);
    if (!folderExists(folder)) return found;
    removeLeftoverTemporaries(folder);
    std::vector<std::string> entryPaths, spoolPaths;
    // A folder that cannot be read ends the run: an entry not seen would get lines after it.
    for (const std::string& name : folderNames(folder)) {
        const std::string path = folder + kPathSeparator + name;
        if (endsWith(path, kEntryExtension)) entryPaths.push_back(path);
        if (endsWith(path, kSpoolExtension)) spoolPaths.push_back(path);
    }
    std::sort(entryPaths.begin(), entryPaths.end(), [](const std::string& a, const std::string& b) {
        return writeOrder(a) < writeOrder(b);
    });
    for (const std::string& path : entryPaths) {
        if (std::any_of(found.entries.begin(), found.entries.end(),
                        [&](const DeviceJournal& j) { return j.entryPath() == path; }))
            continue;
        try {
            const auto parsed = parse(readWholeFile(path));
            if (!parsed || parsed->header != kHeader) throw Error("dosya eksik ya da bozuk");
            JournalEntry entry = readEntry(*parsed, path);
            if (!entry.programFolder.empty() &&
                !samePath(entry.programFolder, context.ProgramFolder)) {
                found.damaged.push_back(
                    "'" + path + "' aktarım günlüğü başka bir program klasörünün ('" +
                    entry.programFolder +
                    "'): bu klasörün dosyalarına yazılmadı. Onu kendi klasörünün 'Yarim' "
                    "klasörüne geri taşıyın; orada bir sonraki aktarım tamamlar.");
                continue;
            }
            found.entries.emplace_back(path, std::move(entry));
        } catch (const Error& e) {
            found.damaged.push_back(setAside(path, e.what()));
        }
    }
    for (const std::string& spool : spoolPaths) {
        const std::string entry = withoutExtension(spool, kSpoolExtension) + kEntryExtension;
        if (!fileExists(entry) && !fileExists(entry + ".bozuk")) orphanSpool(context, spool, found);
    }
    return found;
}

std::vector<DeviceTransferItem> unfinishedTransfers(const ProgramContext& context) {
    std::vector<std::string> paths;
    if (fileExists(context.path("Aktarim.yarim"))) paths.push_back(context.path("Aktarim.yarim"));
    const std::string folder = journalFolder(context);
    // A folder that cannot be read is an error: no terminal's log is erased on a guess.
    if (folderExists(folder))
        for (const std::string& name : folderNames(folder)) {
            const std::string path = folder + kPathSeparator + name;
            if (endsWith(path, kEntryExtension) || endsWith(path, ".bozuk")) paths.push_back(path);
        }
    std::sort(paths.begin(), paths.end());
    std::vector<DeviceTransferItem> devices;
    for (const std::string& path : paths) {
        DeviceTransferItem device;
        device.CihazAdi = fromPath(toPath(path).filename());
        device.CihazNo = device.MakineNo = -1;  // not known: stands for every device
        try {
            // Even a damaged entry names its device, mostly.
            const auto parsed = parse(readWholeFile(path), true);
            const Reader r(parsed->values, path);
            device.CihazNo = r.small("CihazNo");
            device.MakineNo = r.small("MakineNo");
            device.CihazAdi = r.text("CihazAdi");
        } catch (const Error&) {
            // An entry set aside that names no device was said when it was set aside; one not
            // read yet stands for every device until the next transfer has looked at it.
            if (endsWith(path, ".bozuk")) continue;
            device.CihazNo = device.MakineNo = -1;
        }
        devices.push_back(device);
    }
    return devices;
}

bool hasUnfinishedTransfer(const ProgramContext& context, std::int32_t cihazNo,
                           std::int32_t makineNo) {
    for (const DeviceTransferItem& device : unfinishedTransfers(context))
        if (device.CihazNo < 0 || (device.CihazNo == cihazNo && device.MakineNo == makineNo))
            return true;
    return false;
}

}  // namespace kestrova
