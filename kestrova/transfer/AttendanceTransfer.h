#pragma once
// The attendance transfer: every ticked device of the device table is connected in table
// order, its log is read record by record, and every acceptable record becomes one line
// appended to the output file and to the day's backup file, while the device's row shows a
// status text (Aciklama) and a progress percentage (TransferDurumu).
//
// The files are opened for appending before any terminal is contacted, and each device's lines
// are flushed to disk as soon as it is done (and, when an error ends the run, the lines already
// read from the device in hand). A run journal, written before a device's records are loaded
// and cleared when its lines are on disk, lets the next run finish what a run that died (a
// kill, a power cut) left undone, so no record is lost or doubled.
// Folder transfer/: core, above device/; no Qt.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "device/DeviceControl.h"
#include "program/ProgramContext.h"
#include "program/Ui.h"
#include "transfer/DeviceTransferItem.h"
#include "transfer/RunLog.h"
#include "transfer/TransferRules.h"

namespace kestrova {

inline constexpr const char* kBaglantiKuruluyor = "Bağlantı Kuruluyor";
inline constexpr const char* kBaglantiKurulamadiDurumu = "Bağlantı kurulamadı";
inline constexpr const char* kBilgilerAktariliyor = "Bilgiler Aktarılıyor...";
inline constexpr const char* kAktarimTamamlandi = "Aktarım Tamamlandı";
inline constexpr const char* kAktarimDurduruldu = "Aktarım durduruldu";
inline constexpr const char* kYarimKalanAktarim = "Yarım kalan aktarım bekliyor";
// The device in hand when an error ended the run, and the devices after it.
inline constexpr const char* kAktarimHataIleKesildi = "Aktarım hata ile kesildi";
inline constexpr const char* kAktarilmadi = "Aktarılmadı";
inline constexpr const char* kAktarimSuruyor =
    "Aktarım sürüyor. Program, aktarım bittikten sonra kapatılabilir.";
inline constexpr const char* kBaskaAktarimSuruyor =
    "Bu program klasöründe başka bir aktarım sürüyor (başka bir pencere ya da zamanlanmış "
    "aktarım). Bitmesini bekleyip yeniden deneyin.";
inline constexpr const char* kEnAzBirCihaz = "En az bir cihaz seçmeniz gerekmektedir";

struct RunReport;

struct TransferOptions {
    // The "Cihazlardan yedekleri al" box, read afresh for every device: ticked reads the whole
    // log (within the date boxes), clear only the records not yet read.
    std::function<bool()> yedekAl = [] { return false; };
    // The two date boxes; no value for an empty box.
    std::optional<CalendarDate> from, to;
    // How long to wait for another run on the same program folder to end (0: not at all).
    long long lockWaitMs = 0;
    // How many terminals are read at once (1 to kEnCokAyniAnda), each with a control of its own
    // made by `controls` on the thread that reads it; without `controls`, one at a time with the
    // run's own control.
    int paralel = 1;
    std::function<std::unique_ptr<DeviceControl>()> controls;
    // Who started the run, for the run log: kPencereden or kKomutSatirindan.
    std::string startedBy = kPencereden;
    // Given the run's report (RunReport.h) once the run has ended, whether or not an error ended
    // it, after its block is in the run log and the folder's lock is let go; not for a run
    // refused before it began. Called on the thread that runs the transfer.
    std::function<void(const RunReport&)> report;
};

// Another run holds the program folder.
class TransferBusy : public Error {
  public:
    using Error::Error;
};

struct TransferOutcome {
    int ticked = 0;        // devices of the work list
    int completed = 0;     // ended with "Aktarım Tamamlandı"
    int notConnected = 0;  // ended with "Bağlantı kurulamadı"
    std::int64_t lines = 0;
    // The operator stopped the run (Ui::cancelled) after a device; the devices left say so.
    bool stopped = false;
    // How the operator stopped it (Ui::cancelledBy), for the report; empty when not known.
    std::string stoppedBy;
    // What the recovery of runs that were cut off did (empty when there was none to recover),
    // and how many devices' entries could not be finished now (they stay for the next run).
    std::string recovery;
    int unfinished = 0;
    // The lines that recovery appended to the output file (not counted in `lines`).
    std::int64_t recoveredLines = 0;
    // The error of a backup file that could not be written (the output file has every line).
    std::string backupError;
    // Each ticked device with how it went, in table order.
    std::vector<DeviceTransferItem> devices;
    // The files the run wrote to (the backup file's path is empty when it was dropped).
    std::string outputPath, backupPath;
    // The error that ended the run; empty when it ended normally.
    std::string error;
    // Some lines that a terminal gave up are in no file the run writes (a spool that waits, a
    // side file, a spool without its entry, records a cleared log lost): no full success.
    bool linesOutside = false;
};

// The backup file of a run that starts on the given date: ProgramFolder + "Backup/YYYY-MM-DD.txt".
std::string backupFilePath(const ProgramContext& context, int year, int month, int day);

// The lock of one run per program folder: "Aktarim.kilit" on Windows (opened without delete
// sharing), the program folder itself elsewhere; neither can be defeated by deleting a file.
std::string transferLockPath(const ProgramContext& context);

// Runs the transfer, holding the program folder's lock for its whole length and the output and
// backup files' own locks, and writes its start line and block to the run log (Aktarim.log; a
// refused run leaves a block too). The journal entries of runs that were cut off are finished
// first (see journal/RunProtocol.h), each on its own, and their report shown. Throws TransferBusy
// when another run holds the folder beyond options.lockWaitMs. Throws Error for what ends the run
// (the output file cannot be opened, a component error, a second run while one is under way, a
// recovery that cannot be done); the error of a device names it, its row shows "Aktarım hata ile
// kesildi" and the devices after it "Aktarılmadı". A backup file that cannot be written does not
// stop the run: its error is in the outcome. The run's report goes to options.report.
TransferOutcome runAttendanceTransfer(ProgramContext& context, DeviceControl& cc, Ui& ui,
                                      const TransferOptions& options);

// The exit status of a command-line run that ended (kestrova-aktar, kestrova-otomatik): 0 only
// when every ticked device was transferred and every record taken is in both files; 1 when a
// backup file failed, a device broke off or lines are outside the files (a spool that waits, a
// side file, records a cleared log lost); 3 when no device was ticked, or one was not reached
// or waits for an unfinished transfer.
int transferExitStatus(const TransferOutcome& outcome);

// How far a run is, from the device table: the ticked devices, those of them that have ended
// (a status other than the two of a device in hand), and the first row in hand (-1: none).
struct TransferProgress {
    int done = 0, total = 0, firstInHand = -1;
};
TransferProgress transferProgress(const MemTable& cihazTable);
// "12 / 300 cihaz bitti"; empty when no device is ticked.
std::string transferProgressText(const TransferProgress& progress);

// "N kayıt aktarıldı: ..." of a run.
std::string transferSummary(const TransferOutcome& outcome);

// The row of the device with this RecId shows `text` as its status (nothing when it is gone).
void SetDeviceStatusText(MemTable& cihazTable, Ui& ui, std::int32_t recId, const std::string& text);
// The row shows `percent` unless it equals `shownPercent`.
void SetDeviceProgress(MemTable& cihazTable, Ui& ui, std::int32_t recId, std::int32_t percent,
                       std::int32_t shownPercent);

}  // namespace kestrova
