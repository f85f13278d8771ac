/*
 * Brings a ProgramContext into use: settings first, then the device table, then the personnel
 * table. startTablePreloads may run before runStartup and leaves its readers in the context;
 * runStartup takes them or reads the files itself, and drops what is left. The first Error stops
 * the sequence and is kept as StartupError. askAboutIncompleteTables belongs after that, because
 * it asks about marks found on the loaded tables.
 */
#include "program/Startup.h"

#include "data/TableFile.h"
#include "support/Cp1254.h"
#include "support/Error.h"
#include "support/Files.h"
#include "support/Text.h"

namespace kestrova {
namespace {

constexpr std::size_t kDirectionTextLength = 7;
constexpr std::string_view kCihazFile = "Cihazlar.Dat";
constexpr std::string_view kPersonelFile = "Data/Personel.PDT";

// Loads a table file, from its preload where that read it whole (the preload is let go).
void loadTable(MemTable& table, const std::string& path, std::unique_ptr<TablePreload> preload) {
    if (preload && preload->takeInto(table, path)) return;
    LoadTableFile(table, path);
}

void readSettings(ProgramContext& context) {
    const SettingsFile& settings = context.Settings;
    std::string output = settings.readString(kAyarlarSection, kKayitDosyasiKey, "");
    if (output.empty()) {
        output = context.path("Hareketler.txt");
        // The default is written back so that the key exists from then on; if that write fails,
        // start-up ends before a table is opened.
        settings.writeString(kAyarlarSection, kKayitDosyasiKey, output);
    }
    // A relative path is taken against the program folder, never the current folder.
    context.OutputFilePath = absolutePath(output, context.ProgramFolder);

    const auto flag =
        parseInteger(settings.readString(kAyarlarSection, kAktarimdanSonraSilKey, ""));
    // A missing or unreadable number means true; only a value that parses to 0 turns the flag off.
    context.KayitSil = flag ? *flag != 0 : true;

    const auto inHand = parseInteger(settings.readString(kAyarlarSection, kAyniAndaCihazKey, ""));
    // A number out of range gives the default, not the nearest limit: 40 and 0 both become 4,
    // while 32 is kept.
    context.AyniAndaCihaz = inHand && *inHand >= 1 && *inHand <= kEnCokAyniAnda
                                ? static_cast<int>(*inHand)
                                : kVarsayilanAyniAnda;

    // A key present with no value gives an empty text here; "1" stands in only for a missing file,
    // section or key.
    context.EntryText = std::string(
        utf8Prefix(settings.readString(kAyarlarSection, kGirisSTRKey, "1"), kDirectionTextLength));
    context.ExitText = std::string(
        utf8Prefix(settings.readString(kAyarlarSection, kCikisSTRKey, "0"), kDirectionTextLength));
}

// Every start clears the progress and status of the last transfer.
void clearTransferColumns(MemTable& table) {
    const int progress = table.fieldIndex("TransferDurumu");
    const int status = table.fieldIndex("Aciklama");
    table.disableControls();
    for (table.first(); !table.eof(); table.next()) {
        table.edit();
        table.setInteger(progress, 0);
        table.setText(status, "");
        table.post();
    }
    table.enableControls();
    table.first();
    table.refresh();
}

void loadPersonnel(ProgramContext& context) {
    MemTable& personel = context.DataModul.PersonelTable;
    personel.open();
    const std::string dataFolder = context.path("Data");
    try {
        createFolderDurably(dataFolder);
    } catch (const Error&) {
        throw Error("Data klasörü oluşturulamıyor");
    }
    const std::string personelFile = context.path(kPersonelFile);
    // A missing personnel file is first written from the just opened table, then loaded like an
    // existing one.
    if (!fileExists(personelFile)) SaveTableFile(personel, personelFile);
    loadTable(personel, personelFile, std::move(context.PersonelPreload));
}

// listName is put into the Turkish sentence as it stands, so it needs its genitive ending, as in
// "cihaz listesinin". The row count is the table's present one, so ask before rows are added or
// removed.
void askAbout(MemTable& table, const std::string& listName, Ui& ui) {
    if (table.incompleteSource().empty() || table.incompleteCopy().empty()) return;
    const std::string question =
        "'" + table.incompleteSource() + "' tam okunamadı: " + listName + " yalnızca " +
        std::to_string(table.rowCount()) +
        " satırı yüklendi, sonrakiler eksik. Dosyanın özgün hali '" + table.incompleteCopy() +
        "' olarak saklandı.\rEksik listeyle devam edilip değişiklikler bu dosyanın üzerine "
        "kaydedilsin mi? Hayır derseniz dosyaya dokunulmaz ve değişiklikler kaydedilmez; "
        "dosyayı düzeltip programı yeniden başlatın.";
    // Yes clears the mark of an incomplete source; No, which is also SilentUi's answer, leaves it
    // set.
    if (ui.confirmDefaultNo("UYARI", question)) table.setIncompleteSource({});
}

}  // namespace

void askAboutIncompleteTables(ProgramContext& context, Ui& ui) {
    askAbout(context.DataModul.CihazTable, "cihaz listesinin", ui);
    askAbout(context.DataModul.PersonelTable, "personel listesinin", ui);
}

void startTablePreloads(ProgramContext& context) {
    context.CihazPreload =
        std::make_unique<TablePreload>(context.DataModul.CihazTable, context.path(kCihazFile));
    context.PersonelPreload = std::make_unique<TablePreload>(context.DataModul.PersonelTable,
                                                             context.path(kPersonelFile));
}

std::optional<std::string> runStartup(ProgramContext& context) {
    // A preload that start-up does not take (an earlier step failed) ends with it.
    struct LetGo {
        ProgramContext& context;
        // Runs on both returns; a preload already moved into loadTable is null by then, so its
        // reset does nothing.
        ~LetGo() {
            context.CihazPreload.reset();
            context.PersonelPreload.reset();
        }
    } letGo{context};
    try {
        readSettings(context);
        MemTable& cihazlar = context.DataModul.CihazTable;
        cihazlar.open();
        const std::string cihazFile = context.path(kCihazFile);
        // A folder of this name also goes to loadTable; taking it for a missing file would pass it
        // off as an empty list.
        if (fileExists(cihazFile) || folderExists(cihazFile))
            loadTable(cihazlar, cihazFile, std::move(context.CihazPreload));
        clearTransferColumns(cihazlar);
        loadPersonnel(context);
        return std::nullopt;
    } catch (const Error& e) {
        // Only Error becomes a text for the operator; other exceptions pass through to the caller.
        context.StartupError = withFullStop(e.what());
        return context.StartupError;
    }
}

}  // namespace kestrova
