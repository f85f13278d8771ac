/*
 * Builds the program's paths and settings store on one folder string and gives the commands small
 * helpers over them. Paths go through ProgramContext::path, setting writes go through KaydetSTR to
 * the settings file, and copyForRun makes a separate context for a transfer run from the fields
 * picked there.
 */
#include "program/ProgramContext.h"

#include "data/TableFile.h"
#include "support/Error.h"
#include "support/Files.h"
#include "support/Text.h"

namespace kestrova {

// Settings is built from ProgramFolder, so ProgramFolder must stay declared before it: members are
// initialised in declaration order.
ProgramContext::ProgramContext(std::string programFolder)
    : ProgramFolder(withTrailingSeparator(std::move(programFolder))),
      Settings(ProgramFolder + "Ayarlar.ini") {}

std::string ProgramContext::path(std::string_view relative) const {
    std::string result = ProgramFolder;
    for (const char c : relative) result += c == '/' ? kPathSeparator : c;
    return result;
}

void KaydetSTR(const ProgramContext& context, std::string_view section, std::string_view key,
               std::string_view value) {
    // A blank name is dropped silently, with nothing written and no error.
    if (trimSpaces(section).empty() || trimSpaces(key).empty()) return;
    context.Settings.writeString(section, key, value);
}

void saveTableFile(MemTable& table, const std::string& path, Ui& ui) {
    const std::string extra = table.extraColumns();
    const std::string kept = SaveTableFile(table, path);
    if (!kept.empty()) ui.showMessage(extraColumnsKeptMessage(path, extra, kept));
}

// TransferRunning, StartupError and the preloads are not carried over; a new field that a run
// reads must be copied here.
std::unique_ptr<ProgramContext> copyForRun(const ProgramContext& context) {
    auto copy = std::make_unique<ProgramContext>(context.ProgramFolder);
    copy->OutputFilePath = context.OutputFilePath;
    copy->EntryText = context.EntryText;
    copy->ExitText = context.ExitText;
    copy->AyniAndaCihaz = context.AyniAndaCihaz;
    copy->KayitSil = context.KayitSil;
    const MemTable& devices = context.DataModul.CihazTable;
    // A closed device list stays closed in the copy, so requireDevicesLoaded throws for it too.
    if (devices.isOpen()) copy->DataModul.CihazTable.copyRowsFrom(devices);
    return copy;
}

void requireDevicesLoaded(const ProgramContext& context) {
    if (!context.DataModul.CihazTable.isOpen())
        throw Error(
            "Cihaz listesi program başlarken yüklenemedi (başlangıçta gösterilen hataya "
            "bakın); bu işlem yapılamıyor. Hatayı giderip programı yeniden başlatın");
}

void KaydetInt(const ProgramContext& context, std::string_view section, std::string_view key,
               std::int32_t value) {
    KaydetSTR(context, section, key, std::to_string(value));
}

}  // namespace kestrova
