#pragma once
// The report of a transfer run, built from its outcome when the run ends, however it ends: what
// went wrong first (the error that ended the run, then each device that failed, was not reached,
// waits for an unfinished transfer, was stopped or was not transferred, with the reason), then
// the devices done with their lines and the records left out and why, what the recovery of
// earlier runs did, the files written, and the totals. The window shows it, kestrova-aktar
// prints it, and the run's block in Aktarim.log holds it: the same text everywhere.

#include <string>
#include <vector>

#include "transfer/AttendanceTransfer.h"

namespace kestrova {

struct RunReport {
    std::string error;                   // what ended the run (or a backup file's error)
    std::vector<std::string> problems;   // "'Ön Kapı' (1): Bağlantı kurulamadı: ..."
    std::vector<std::string> completed;  // "'Arka Kapı' (7): 240 satır yazıldı; ..."
    std::vector<std::string> recovery;   // one line per entry of an earlier run
    std::vector<std::string> files;      // "Çıktı dosyası: ...", "Yedek dosyası: ..."
    std::string summary;                 // transferSummary of the outcome
};

RunReport makeRunReport(const TransferOutcome& outcome);

// The report's lines, each ended by "\n": "Hata: ...", "Sorunlu cihazlar (N):" and its devices
// indented by two spaces, "Tamamlanan cihazlar (N):" and its devices, "Kurtarma:" and its lines,
// the files, and last "Sonuç: ...".
std::string runReportText(const RunReport& report);

}  // namespace kestrova
