/*
 * Saves what a run is about to take from one device as a small text and rebuilds the same
 * structure from it later. Writer and reader meet in the key names, so a key added or renamed on
 * one side has to change on the other too. Reading takes two steps: the lines are gathered into a
 * map, then the fields are picked out of it, so their order in the file does not matter. A header
 * line and a closing line must both be found before a field is used.
 */
#include "transfer/RunJournal.h"

#include <charconv>
#include <map>

#include "support/Error.h"
#include "support/Files.h"

namespace kestrova {
namespace {

// A small text of "key=value" lines (UTF-8, CR LF); values never hold a line break.
constexpr const char* kHeader = "KestrovaYarimAktarim=1";

// Throws when the key is absent, when its value does not start with a number, or when that number
// does not fit 64 bits; a damaged count never turns into 0 unnoticed. A leading minus is accepted,
// which the -1 of an unreported unread count needs.
std::int64_t number(const std::map<std::string, std::string>& values, const char* key,
                    const std::string& path) {
    const auto it = values.find(key);
    std::int64_t value = 0;
    if (it == values.end() ||
        std::from_chars(it->second.data(), it->second.data() + it->second.size(), value).ec !=
            std::errc())
        throw Error("'" + path + "' aktarım günlüğü okunamıyor: '" + key + "' değeri yok");
    return value;
}

// An absent key and an empty value look the same to the caller. That suits optional texts such as
// the backup path; the output path, which must be there, gets its own check in readRunJournal.
std::string text(const std::map<std::string, std::string>& values, const char* key) {
    const auto it = values.find(key);
    return it == values.end() ? std::string() : it->second;
}

}  // namespace

std::string runJournalPath(const ProgramContext& context) {
    return context.path("Aktarim.yarim");
}

void writeRunJournal(const std::string& path, const RunJournal& j) {
    std::string out = std::string(kHeader) + "\r\n";
    // The value goes in unescaped: a line break inside it would split the entry in two, while an
    // equals sign does no harm because the reader splits at the first one.
    const auto put = [&](const char* key, const std::string& value) {
        out += key;
        out += '=';
        out += value;
        out += "\r\n";
    };
    const auto putNumber = [&](const char* key, std::int64_t value) {
        put(key, std::to_string(value));
    };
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
    put("KayitDosyasi", j.outputPath);
    putNumber("KayitDosyasiBoyu", j.outputSize);
    put("YedekDosyasi", j.backupPath);
    putNumber("YedekDosyasiBoyu", j.backupSize);
    out += "Son\r\n";  // a journal without this line was not written whole
    // The whole text is built in memory first and handed over in one call, so an earlier journal
    // is replaced in a single step.
    writeFileAtomically(path, out);
}

std::optional<RunJournal> readRunJournal(const std::string& path) {
    // No file is the normal case after a run that ended well, so it is an empty result and not an
    // error.
    if (!fileExists(path)) return std::nullopt;
    const std::string content = readWholeFile(path);
    std::map<std::string, std::string> values;
    bool headerSeen = false, endSeen = false;
    std::size_t start = 0;
    while (start < content.size()) {
        std::size_t end = content.find("\r\n", start);
        if (end == std::string::npos) end = content.size();
        const std::string line = content.substr(start, end - start);
        // Steps over the CR LF. For a last line without one, end is the content's size, so start
        // passes it and the loop ends.
        start = end + 2;
        if (line == kHeader) {
            headerSeen = true;
        } else if (line == "Son") {
            endSeen = true;
        } else if (const auto eq = line.find('='); eq != std::string::npos) {
            // Unknown keys are kept but never asked for, and a repeated key keeps its last value.
            // "GirisSTR=a=b" gives the key "GirisSTR" and the value "a=b".
            values[line.substr(0, eq)] = line.substr(eq + 1);
        }
    }
    // Checked before the fields are read: a file cut inside "KayitSayisi=1234" could still yield a
    // valid but wrong 12, and the absent closing line is what gives it away.
    if (!headerSeen || !endSeen)
        throw Error("'" + path + "' aktarım günlüğü okunamıyor: dosya eksik ya da bozuk");
    RunJournal j;
    j.device.CihazAdi = text(values, "CihazAdi");
    j.device.CihazNo = static_cast<std::int32_t>(number(values, "CihazNo", path));
    j.device.MakineNo = static_cast<std::int32_t>(number(values, "MakineNo", path));
    j.device.BaglantiTipi = static_cast<std::int32_t>(number(values, "BaglantiTipi", path));
    j.device.IPAdres = text(values, "IPAdres");
    j.device.Port = static_cast<std::int32_t>(number(values, "Port", path));
    j.device.BaudRate = static_cast<std::int32_t>(number(values, "BaudRate", path));
    j.device.PasswordValue = static_cast<std::int32_t>(number(values, "PasswordValue", path));
    j.device.GCTip = static_cast<std::int32_t>(number(values, "GCTip", path));
    j.EntryText = text(values, "GirisSTR");
    j.ExitText = text(values, "CikisSTR");
    j.bounds.DateFilterOn = number(values, "TarihSuzgeci", path) != 0;
    j.bounds.FromDay = static_cast<std::int32_t>(number(values, "Baslangic", path));
    j.bounds.ToDay = static_cast<std::int32_t>(number(values, "Bitis", path));
    j.wholeLog = number(values, "ButunKayitlar", path) != 0;
    j.logCount = number(values, "KayitSayisi", path);
    j.unreadCount = number(values, "OkunmamisSayisi", path);
    j.outputPath = text(values, "KayitDosyasi");
    j.outputSize = number(values, "KayitDosyasiBoyu", path);
    j.backupPath = text(values, "YedekDosyasi");
    j.backupSize = number(values, "YedekDosyasiBoyu", path);
    // Without the output path there is no telling which file the recorded size belongs to, so the
    // journal is refused as unreadable.
    if (j.outputPath.empty())
        throw Error("'" + path + "' aktarım günlüğü okunamıyor: çıktı dosyası yazılı değil");
    return j;
}

void clearRunJournal(const std::string& path) {
    removeFileDurably(path);
}

}  // namespace kestrova
