/*
 * Decides whether a path may become the file that attendance lines are appended to, and puts it in
 * force when it may. changeOutputFile runs the checks in order: the name and its folder, the
 * program's own files, the code page, and last the content of an existing file. The first
 * objection ends the attempt, except that the operator may overrule the one about content. The
 * own-file check also serves the path already in force, which unusableOutputFileMessage tests
 * again.
 */
#include "program/OutputFileChoice.h"

#include <filesystem>
#include <memory>
#include <vector>

#include "support/Cp1254.h"
#include "support/Error.h"
#include "support/Files.h"
#include "support/NetworkPath.h"
#include "support/Text.h"

namespace kestrova {
namespace {

// The program's files directly in its folder, by name (letter case ignored, as on Windows).
struct OwnFile {
    const char* name;
    // Follows a colon in the operator's message and is followed by a full stop there, so it is a
    // phrase without its own.
    const char* what;
};
// These match whole names only. Families of files, such as copies of Cihazlar.Dat or other locks,
// are caught by the prefix and ending tests in ownFileReason.
constexpr OwnFile kOwnFiles[] = {
    {"Ayarlar.ini", "programın ayar dosyası"},      {"Cihazlar.Dat", "programın cihaz listesi"},
    {"Kestrova.kilit", "programın pencere kilidi"}, {"kestrova", "programın kendisi"},
    {"kestrova.exe", "programın kendisi"},          {"kestrova-aktar", "aktarım programı"},
    {"kestrova-aktar.exe", "aktarım programı"},     {"kaydet.exe", "bileşen kurulum programı"},
    {"Kaldir.exe", "programın kaldırma programı"},
};

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           equalsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

bool endsWithIgnoringCase(std::string_view text, std::string_view suffix) {
    // The length test has to come first: for a text shorter than the suffix the subtraction would
    // wrap around and substr would throw.
    return text.size() >= suffix.size() &&
           equalsIgnoringCase(text.substr(text.size() - suffix.size()), suffix);
}

// The path with "." and ".." and links resolved as far as it exists.
std::filesystem::path resolved(const std::string& path) {
    // A UNC path leaves here and is not canonicalised on the disk.
    if (const auto unc = fullUncPath(path)) return toPath(*unc);
    std::error_code ec;
    std::filesystem::path p = std::filesystem::weakly_canonical(toPath(path), ec);
    // On an error links stay unresolved, but dots are still folded, so a/b/../c becomes a/c.
    return ec ? toPath(path).lexically_normal() : p;
}

// An attendance line: "ccc,pppppp,<direction>,yyyy/mm/dd,hh:mm:00,v"; the direction text may
// hold anything, so the fields are taken from both ends.
bool isNumber(std::string_view field) {
    if (!field.empty() && field.front() == '-') field.remove_prefix(1);
    if (field.empty()) return false;
    for (const char c : field)
        if (c < '0' || c > '9') return false;
    return true;
}

bool isNumbers(std::string_view field, char separator, int count) {
    for (int i = 0; i < count; ++i) {
        // The last part takes all that remains, so "2024/03/05" passes with a count of 3, while
        // "2024/03/05/1" fails because "05/1" is not a number. Only the shape is tested, not
        // widths or ranges.
        const std::size_t end = i + 1 < count ? field.find(separator) : field.size();
        if (end == std::string_view::npos || !isNumber(field.substr(0, end))) return false;
        field.remove_prefix(i + 1 < count ? end + 1 : end);
    }
    return true;
}

bool isAttendanceLine(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= line.size(); ++i) {
        if (i < line.size() && line[i] != ',') continue;
        fields.push_back(line.substr(start, i - start));
        start = i + 1;
    }
    // A direction text with commas gives more than six fields.
    // "1,15,Giriş,arka,2024/03/05,08:30:00,1" has 7, so the date is field 4, the time field 5 and
    // the last number field 6, counted from 0.
    if (fields.size() < 6) return false;
    const std::size_t n = fields.size();
    return isNumber(fields[0]) && isNumber(fields[1]) && isNumbers(fields[n - 3], '/', 3) &&
           isNumbers(fields[n - 2], ':', 3) && isNumber(fields[n - 1]);
}

// Bounds the reading at 65536 bytes, so that choosing a file that has grown large costs no more
// than choosing a small one.
constexpr std::size_t kLookedAt = 64 * 1024;

// Names the path still in force, so it must be built before OutputFilePath is changed.
std::string keptPathMessage(const ProgramContext& context) {
    return "Çıktı dosyası değiştirilmedi; hareketler yine '" + context.OutputFilePath +
           "' dosyasına yazılacak.";
}

}  // namespace

std::optional<std::string> ownFileReason(const ProgramContext& context, const std::string& path) {
    const std::filesystem::path target = resolved(path);
    // Tested before the name rules, so the program folder or Data itself is reported as a folder.
    if (folderExists(fromPath(target))) return std::string("bu bir klasör, dosya değil");
    const std::optional<std::string> relative =
        pathBelow(fromPath(target), fromPath(resolved(context.ProgramFolder)));
    if (!relative) return std::nullopt;
    const std::string name = *relative;
    const std::string sep(1, kPathSeparator);
    // The separator is part of the prefix, so a file named "Database.txt" in the program folder is
    // not mistaken for one under Data.
    if (startsWithIgnoringCase(name, "Data" + sep))
        return std::string("Data klasöründeki dosyalar personel listesi ve parmak izleri içindir");
    if (startsWithIgnoringCase(name, "Yarim" + sep))
        return std::string(
            "Yarim klasöründeki dosyalar yarım kalan aktarımların günlüğü ve "
            "satırlarıdır");
    if (startsWithIgnoringCase(name, "Backup" + sep))
        return std::string("Backup klasöründeki dosyalar aktarımın günlük yedek dosyalarıdır");
    // Other subfolders of the program folder are free to use. From here on the name is that of a
    // file directly in the program folder.
    if (name.find(kPathSeparator) != std::string::npos) return std::nullopt;
    for (const OwnFile& own : kOwnFiles)
        if (equalsIgnoringCase(name, own.name)) return std::string(own.what);
    // The exact name was answered by the table above, so this prefix catches longer names such as
    // "Cihazlar.Dat.1".
    if (startsWithIgnoringCase(name, "Cihazlar.Dat"))
        return std::string("programın cihaz listesinin bir kopyası");
    if (startsWithIgnoringCase(name, "SanalCihazlar.json"))
        return std::string("sanal cihazların dosyası");
    if (endsWithIgnoringCase(name, ".kilit")) return std::string("bir kilit dosyası");
    if (startsWithIgnoringCase(name, "Aktarim."))
        return std::string("aktarımın kendi dosyası (yarım aktarım kaydı, günlük ya da kilit)");
    if (endsWithIgnoringCase(name, ".exe") || endsWithIgnoringCase(name, ".dll") ||
        endsWithIgnoringCase(name, ".ocx"))
        return std::string("program klasöründeki bir program dosyası");
    return std::nullopt;
}

std::optional<std::string> notAttendanceReason(const std::string& path) {
    std::unique_ptr<FileSystem::File> file;
    std::string bytes;
    if (fileSystem().open(path, FileSystem::Open::Read, file) != 0 ||
        file->readAt(0, kLookedAt, bytes) != 0)
        return std::nullopt;
    for (const char c : bytes) {
        // Where char is signed, Turkish letters such as ğ (0xF0 in Windows-1254) would be negative
        // and count as control bytes without this cast.
        const auto b = static_cast<unsigned char>(c);
        if ((b < 0x20 && b != '\r' && b != '\n' && b != '\t') || b == 0x7F)
            return std::string("dosyada metin olmayan baytlar var");
    }
    std::size_t start = 0, number = 1;
    while (start < bytes.size()) {
        std::size_t end = bytes.find_first_of("\r\n", start);
        // A last line without its break is torn (a run that died) or cut by the look-ahead:
        // not judged.
        if (end == std::string::npos) break;
        const std::string_view line(bytes.data() + start, end - start);
        // Blank lines are accepted but still counted, so the number in the message is the line's
        // place in the file.
        if (!line.empty() && !isAttendanceLine(line))
            return std::to_string(number) + ". satırı bir hareket satırı değil: '" +
                   std::string(utf8Prefix(cp1254ToUtf8(line), 40)) + "'";
        // CR LF is taken as one break; as two it would add an empty line and raise the number
        // twice.
        if (end < bytes.size() && bytes[end] == '\r' && end + 1 < bytes.size() &&
            bytes[end + 1] == '\n')
            ++end;
        start = end + 1;
        ++number;
    }
    return std::nullopt;
}

// This is advice only: changeOutputFile does not call it, so such a drive is no ground for refusal
// there.
std::optional<std::string> scheduledRunReachNote(const std::string& outputPath) {
    const auto drive = sessionOnlyDriveOf(outputPath);
    if (!drive) return std::nullopt;
    return "Çıktı dosyası " + *drive +
           " sürücüsünde; bu sürücü harfi yalnızca oturumunuzda tanımlı (ağ sürücüsü "
           "eşlemesi). Oturum kapalıyken çalışan otomatik aktarım dosyaya ulaşamaz: dosyayı "
           "\"Değiştir\" ile yeniden seçin, ağ sürücüsündeki dosyanın ağ yolu "
           "(\\\\sunucu\\paylaşım\\...) kaydedilir.";
}

namespace {

// Why `absolute` cannot be taken as a new output file whatever its folder: a blank name, a name
// Windows would change, a program's extension, or a folder that does not exist.
std::optional<std::string> unusableNameReason(const std::string& absolute) {
    const std::filesystem::path p = toPath(absolute);
    const std::string name = fromPath(p.filename());
    // Also true for an empty name, as of a path ending in a separator, so back() below always has
    // a character to read.
    if (name.find_first_not_of(" .") == std::string::npos) return std::string("dosya adı boş");
    if (name.back() == ' ' || name.back() == '.')
        return std::string("dosya adı boşluk ya da noktayla bitiyor (Windows bunları siler)");
    for (const char* program : {".exe", ".dll", ".ocx", ".com", ".bat", ".cmd", ".msi", ".lnk",
                                ".scr", ".sys", ".ps1", ".vbs", ".js"})
        if (endsWithIgnoringCase(name, program))
            return std::string("adı bir program ya da komut dosyasının uzantısıyla bitiyor");
    const std::string folder = fromPath(p.parent_path());
    if (!folderExists(folder)) return "'" + folder + "' klasörü yok";
    return std::nullopt;
}

}  // namespace

bool changeOutputFile(ProgramContext& context, const std::string& path, Ui& ui) {
    if (path.find_first_not_of(" \t") == std::string::npos) {
        ui.showMessage("Çıktı dosyasının yolunu yazın. " + keptPathMessage(context));
        return false;
    }
    const std::string typed = absolutePath(path, context.ProgramFolder);
    // A file on a mapped drive is kept by its share's path, which every session reaches.
    const std::string absolute = universalPath(typed);
    // Judged on the path before its change to a share path, so the message shows the drive letter
    // the operator knows.
    if (const auto reason = unusableNameReason(typed)) {
        ui.showMessage("'" + typed + "' çıktı dosyası olamaz: " + *reason + ". " +
                       keptPathMessage(context));
        return false;
    }
    // Both spellings are tested, because a file of the program may be recognised under the drive
    // letter but not under the share path, or the other way round.
    auto reason = ownFileReason(context, typed);
    if (!reason) reason = ownFileReason(context, absolute);
    if (reason) {
        ui.showMessage("'" + absolute + "' çıktı dosyası olamaz: " + *reason +
                       ". Hareketler bu dosyaya yazılırsa dosya bozulur. " +
                       keptPathMessage(context));
        return false;
    }
    // Tested before the content question, so the operator is not asked to approve a file whose
    // path, say with a Cyrillic letter, could not be saved anyway.
    if (!fitsCp1254(absolute)) {
        ui.showMessage("'" + absolute +
                       "' yolu ayar dosyasına kaydedilemez: Türkçe Windows kod sayfasında (1254) "
                       "olmayan bir karakter içeriyor. Bu karakteri içermeyen bir klasör ya da "
                       "dosya adı seçin. " +
                       keptPathMessage(context));
        return false;
    }
    // The file in use already was taken: asked about when it was chosen.
    const bool inUse = samePath(absolute, context.OutputFilePath);
    // A file that does not exist yet gives no reason, so a new name passes without a question.
    if (const auto reason = inUse ? std::nullopt : notAttendanceReason(absolute)) {
        if (!ui.confirmDefaultNo(
                "UYARI", "'" + absolute + "' dosyası hareket satırlarından oluşmuyor (" + *reason +
                             "). Hareketler bu dosyanın sonuna eklenecek. Yine "
                             "de bu dosya çıktı dosyası olarak seçilsin mi?"))
            return false;
    }
    try {
        // Saved first and put in force only afterwards: when the write throws, the running program
        // keeps using the old path.
        KaydetSTR(context, kAyarlarSection, kKayitDosyasiKey, absolute);
    } catch (const Error& e) {
        ui.showMessage(std::string(e.what()) + ". " + keptPathMessage(context));
        return false;
    }
    context.OutputFilePath = absolute;
    return true;
}

// Tests the path in force again, since one read from the settings has not necessarily passed
// through changeOutputFile.
std::optional<std::string> unusableOutputFileMessage(const ProgramContext& context) {
    const auto why = ownFileReason(context, context.OutputFilePath);
    if (!why) return std::nullopt;
    return "Çıktı dosyası '" + context.OutputFilePath + "' kullanılamaz: " + *why +
           ". Ayarlar sayfasından başka bir çıktı dosyası seçin";
}

}  // namespace kestrova
