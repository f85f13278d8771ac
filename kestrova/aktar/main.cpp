// kestrova-aktar: the attendance transfer without a window, on a program folder's own
// Ayarlar.ini, Cihazlar.Dat and ticked devices.
//
// Exit status: 0 every ticked device ended with "Aktarım Tamamlandı"; 3 no device was ticked or
// one could not be connected; 1 an error ended the run; 2 a usage error; 4 another run held the
// program folder for longer than --wait.

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "aktar/ConsoleOutput.h"
#include "aktar/ConsoleUi.h"
#include "device/ControlsInHand.h"
#include "device/CreateDeviceControl.h"
#include "program/ProgramContext.h"
#include "program/Startup.h"
#include "support/Clock.h"
#include "support/CommandLine.h"
#include "support/Error.h"
#include "support/Files.h"
#include "support/FolderAccess.h"
#include "support/LibrarySearch.h"
#include "support/Text.h"
#include "transfer/AttendanceTransfer.h"
#include "transfer/RunReport.h"
#include "transfer/Schedule.h"

using namespace kestrova;

namespace {

constexpr const char* kUsage =
    "Kullanım: kestrova-aktar [--folder KLASÖR] [--backups [--from YYYY-AA-GG] [--to YYYY-AA-GG]]\n"
    "                         [--wait SANİYE] [--paralel SAYI]\n"
    "  --folder   program klasörü (Ayarlar.ini, Cihazlar.Dat); verilmezse programın klasörü\n"
    "  --backups  \"Cihazlardan yedekleri al\": cihazın bütün kayıtları okunur\n"
    "  --from     bu tarihten (dahil) itibaren; yalnızca --backups ile\n"
    "  --to       bu tarihe (dahil) kadar; yalnızca --backups ile\n"
    "  --wait     aynı klasörde başka bir aktarım sürüyorsa en çok bu kadar saniye beklenir\n"
    "             (verilmezse 300); sonra çıkış durumu 4\n"
    "  --paralel  bu aktarımda aynı anda okunan cihaz sayısı (1-32); verilmezse Ayarlar.ini'deki\n"
    "             AyniAndaCihaz (verilmemişse 4)\n";

struct Arguments {
    std::string folder;
    bool backups = false;
    std::optional<CalendarDate> from, to;
    long long waitSeconds = 300;
    // Terminals in hand at once for this run; none: the settings' AyniAndaCihaz.
    std::optional<int> inHand;
    // Hidden, for the uninstaller: removes the program folder's scheduled task and ends.
    bool unschedule = false;
    // Hidden, for the installer: gives the install folder its access list (see
    // support/FolderAccess.h) and ends with the result's number.
    std::string protectFolder;
};

std::optional<CalendarDate> parseDate(const std::string& text) {
    int y, m, d;
    char dash1, dash2;
    if (text.size() != 10 ||
        std::sscanf(text.c_str(), "%4d%c%2d%c%2d", &y, &dash1, &m, &dash2, &d) != 5 ||
        dash1 != '-' || dash2 != '-' || m < 1 || m > 12 || d < 1 || d > daysInMonth(y, m) || y < 1)
        return std::nullopt;
    return CalendarDate{y, m, d};
}

// Throws the text of a usage error.
Arguments parseArguments(const std::vector<std::string>& argv) {
    Arguments args;
    const int argc = static_cast<int>(argv.size());
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[static_cast<std::size_t>(i)];
        const auto value = [&]() -> std::string {
            if (i + 1 >= argc) throw std::string(arg + " bir değer bekliyor");
            return argv[static_cast<std::size_t>(++i)];
        };
        if (arg == "--folder") {
            args.folder = value();
        } else if (arg == "--protect-folder") {
            args.protectFolder = value();
        } else if (arg == "--unschedule") {
            args.unschedule = true;
        } else if (arg == "--backups") {
            args.backups = true;
        } else if (arg == "--from" || arg == "--to") {
            const std::string text = value();
            const auto date = parseDate(text);
            if (!date)
                throw std::string(arg + " geçerli bir tarih değil: '" + text + "' (YYYY-AA-GG)");
            (arg == "--from" ? args.from : args.to) = date;
        } else if (arg == "--wait") {
            const std::string text = value();
            const auto seconds = parseInteger(text);
            if (!seconds || *seconds < 0 ||
                text.find_first_not_of("0123456789") != std::string::npos)
                throw std::string("--wait bir saniye sayısı bekliyor: '" + text + "'");
            args.waitSeconds = *seconds;
        } else if (arg == "--paralel") {
            const std::string text = value();
            const auto count = parseInteger(text);
            if (!count || *count < 1 || *count > kEnCokAyniAnda ||
                text.find_first_not_of("0123456789") != std::string::npos)
                throw std::string("--paralel 1 ile " + std::to_string(kEnCokAyniAnda) +
                                  " arasında bir sayı bekliyor: '" + text + "'");
            args.inHand = *count;
        } else if (arg == "--help" || arg == "-h") {
            writeText(stdout, kUsage);
            std::exit(0);
        } else {
            throw std::string("Bilinmeyen seçenek: " + arg);
        }
    }
    if ((args.from || args.to) && !args.backups)
        throw std::string("--from ve --to yalnızca --backups ile kullanılır");
    // A reversed range would read every log and write nothing: refused before any terminal.
    if (const auto reversed = reversedDateRange(args.backups, args.from, args.to)) throw *reversed;
    return args;
}

}  // namespace

int main(int argc, char** argv) {
    restrictLibrarySearch();
    Arguments args;
    try {
        args = parseArguments(commandLineArguments(argc, argv));
    } catch (const std::string& problem) {
        writeText(stderr, problem + "\n" + kUsage);
        return 2;
    }

    if (!args.protectFolder.empty()) {
        std::string why;
        const FolderProtection result = protectProgramFolder(args.protectFolder, why);
        if (result != FolderProtection::Protected) writeText(stderr, why + "\n");
        return static_cast<int>(result);
    }
    if (!args.folder.empty() && !folderExists(args.folder)) {
        writeText(stderr, "Program klasörü bulunamadı: '" + args.folder + "'\n");
        return 2;
    }
    // A relative folder is taken against the current folder, once: every path stored from here
    // on is absolute.
    ProgramContext context(args.folder.empty() ? executableFolder()
                                               : absolutePath(args.folder, "."));
    if (args.unschedule) {
        try {
            removeSchedule(context);  // this program folder's task or crontab entry
            writeText(stdout, "Otomatik aktarım görevi kaldırıldı.\n");
            return 0;
        } catch (const std::exception& e) {
            writeText(stderr, withFullStop(e.what()) + "\n");
            return 1;
        }
    }
    const LocalDateTime start = localNow();
    if (const auto error = runStartup(context)) {
        appendFailedStart(context, kKomutSatirindan, start, *error);
        writeText(stderr, *error + "\n");
        return 1;
    }

    ConsoleUi ui(context.DataModul.CihazTable);
    try {
        std::unique_ptr<DeviceControl> component;
        try {
            component = createDeviceControl(context.ProgramFolder);
        } catch (const std::exception& e) {
            appendFailedStart(context, kKomutSatirindan, start, e.what());
            throw;
        }
        TransferOptions options;
        options.yedekAl = [&] { return args.backups; };
        options.from = args.from;
        options.to = args.to;
        options.lockWaitMs = args.waitSeconds * 1000;
        options.startedBy = kKomutSatirindan;
        options.paralel = args.inHand.value_or(context.AyniAndaCihaz);
        options.controls = controlsInHand(context.ProgramFolder);
        // The same report as the window's and the run log's, whatever ends the run.
        options.report = [&](const RunReport& report) { ui.showLines(runReportText(report)); };
        const TransferOutcome outcome = runAttendanceTransfer(context, *component, ui, options);
        if (!outcome.backupError.empty()) ui.showError(withFullStop(outcome.backupError));
        return transferExitStatus(outcome);
    } catch (const TransferBusy& e) {
        ui.showError(std::string(e.what()) + " (" + std::to_string(args.waitSeconds) +
                     " saniye beklendi).");
        return 4;
    } catch (const Error& e) {
        ui.showError(withFullStop(e.what()));
        return 1;
    } catch (const std::exception& e) {
        // Never an abort: whatever ends the run is said and gives the error status.
        ui.showError(withFullStop(std::string("Beklenmeyen hata: ") + e.what()));
        return 1;
    }
}
