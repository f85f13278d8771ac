/*
 * Turns the outcome of a transfer into the report the operator reads. makeRunReport sorts the
 * devices into completed ones and ones with a problem, gives each a sentence, and adds the
 * recovery lines, the files and the summary; runReportText then lays these parts out as text. The
 * helpers build the sentences from each device's status and counters, so a new status needs its
 * own branch in problemOf to be explained.
 */
#include "transfer/RunReport.h"

#include "journal/Recovery.h"
#include "support/Error.h"
#include "support/Text.h"

namespace kestrova {
namespace {

// "; 3 kayıt dosyalara yazılmadı: ..." of the records a device's rules left out; empty when none.
std::string leftOut(const DeviceTransferItem& item) {
    // With 2 malformed records and 1 outside the range the text reads "; 3 kayıt dosyalara
    // yazılmadı: 2 kaydın tarihi ya da saati geçersiz, 1 kayıt seçilen tarih aralığının dışında".
    // It opens with a semicolon because linesWritten puts it straight after its own count.
    const std::int64_t skipped = item.Malformed + item.OutsideRange;
    if (skipped == 0) return {};
    std::string text = "; " + withThousands(skipped) + " kayıt dosyalara yazılmadı: ";
    if (item.Malformed > 0)
        text += withThousands(item.Malformed) + " kaydın tarihi ya da saati geçersiz";
    if (item.Malformed > 0 && item.OutsideRange > 0) text += ", ";
    if (item.OutsideRange > 0)
        text += withThousands(item.OutsideRange) + " kayıt seçilen tarih aralığının dışında";
    return text;
}

std::string linesWritten(const DeviceTransferItem& item) {
    return withThousands(item.Written) + " satır yazıldı" + leftOut(item);
}

// Why a device that did not end with "Aktarım Tamamlandı" ended as it did, and what is left.
std::string problemOf(const DeviceTransferItem& item, const std::string& stoppedBy) {
    // Each branch also says where the device's records are now, since that decides whether the
    // operator has to do something or can simply run the transfer again.
    const std::string& status = item.Status;
    if (status == kBaglantiKurulamadiDurumu)
        return status + ": " +
               (item.Failure.empty() ? "cihaz cevap vermedi; açık olduğunu, bağlantı bilgilerini "
                                       "ve parolasını denetleyin"
                                     : item.Failure) +
               ". Kayıtları cihazda duruyor.";
    // Three cases: with no note on kept lines, the count written is given and the rest is said to
    // wait in the device; a note already contained in the error is not repeated; any other note
    // follows the error.
    if (status == kAktarimHataIleKesildi)
        return status + ": " + withFullStop(item.Failure) + " " +
               (item.LinesKept.empty()
                    ? linesWritten(item) +
                          ". Kalan kayıtları cihazda duruyor; bir sonraki aktarım onları okur."
                : item.Failure.find(item.LinesKept) != std::string::npos
                    ? std::string()  // the error says where its lines are
                    : withFullStop(item.LinesKept));
    if (status == kYarimKalanAktarim)
        return status +
               ": önceki bir aktarımın bu cihazdan aldığı satırlar önce dosyalara "
               "yazılmalı (kurtarma satırlarına bakın). Yeni kayıtları cihazda duruyor.";
    if (status == kAktarimDurduruldu)
        return status + ": aktarım bu cihaza gelmeden durduruldu (" +
               (stoppedBy.empty() ? std::string("\"Durdur\" ya da pencerenin kapatılmasıyla")
                                  : stoppedBy) +
               "). Kayıtları cihazda duruyor.";
    if (status == kAktarilmadi)
        return status +
               ": aktarım bu cihaza gelmeden bir hata ile bitti. Kayıtları cihazda "
               "duruyor.";
    // A device without a status is reported as not transferred; a status with no branch above
    // appears as it stands, without an explanation.
    return (status.empty() ? std::string(kAktarilmadi) : status) + ".";
}

void addSection(std::string& text, const char* heading, const std::vector<std::string>& lines) {
    // An empty list leaves out its heading too, so the report never shows a section with a count
    // of 0.
    if (lines.empty()) return;
    text += std::string(heading) + " (" + withThousands(static_cast<std::int64_t>(lines.size())) +
            "):\n";
    for (const std::string& line : lines) text += "  " + line + "\n";
}

// The lines of a text, without empty ones.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    while (from <= text.size()) {
        std::size_t end = text.find('\n', from);
        if (end == std::string::npos) end = text.size();
        // "a\n\nb\n" gives "a" and "b": neither the blank line nor the end after the last break
        // adds an entry.
        if (end > from) lines.push_back(text.substr(from, end - from));
        from = end + 1;
    }
    return lines;
}

}  // namespace

RunReport makeRunReport(const TransferOutcome& outcome) {
    RunReport report;
    // The error that ended the run goes before one about the backup file, as the report has room
    // for a single error line.
    report.error = outcome.error.empty() ? outcome.backupError : outcome.error;
    for (const DeviceTransferItem& item : outcome.devices) {
        // Completion is the one status that counts as success; an empty or unknown one lands among
        // the problems, so no device drops out of the report.
        if (item.Status == kAktarimTamamlandi)
            report.completed.push_back(deviceName(item) + ": " + linesWritten(item) + ".");
        else
            report.problems.push_back(deviceName(item) + ": " + problemOf(item, outcome.stoppedBy));
    }
    report.recovery = linesOf(outcome.recovery);
    // Recovered lines count as written too: with 0 new lines, 5 recovered ones and a known output
    // path, the files are still listed. With no path there would be nothing to name. A run without
    // devices does not get the "no lines" sentence.
    if (outcome.lines == 0 && (outcome.recoveredLines == 0 || outcome.outputPath.empty())) {
        if (!outcome.devices.empty()) report.files.push_back("Dosyalara satır yazılmadı.");
    } else {
        report.files.push_back("Çıktı dosyası: " + outcome.outputPath);
        report.files.push_back(outcome.backupError.empty()
                                   ? "Yedek dosyası: " + outcome.backupPath
                                   : std::string("Yedek dosyası yazılamadı (hata yukarıda)."));
    }
    report.summary = transferSummary(outcome);
    return report;
}

// Problems come before completed devices so that they are seen first. "Hata: " and "Sonuç: " start
// their lines without an indent; runLogText adds two spaces, and lastRunStartedBy searches for
// exactly that form, so these labels must change together with the keys there.
std::string runReportText(const RunReport& report) {
    std::string text;
    if (!report.error.empty()) text += "Hata: " + withFullStop(report.error) + "\n";
    addSection(text, "Sorunlu cihazlar", report.problems);
    addSection(text, "Tamamlanan cihazlar", report.completed);
    if (!report.recovery.empty()) {
        text += "Kurtarma:\n";
        for (const std::string& line : report.recovery) text += "  " + line + "\n";
    }
    for (const std::string& line : report.files) text += line + "\n";
    text += "Sonuç: " + report.summary + "\n";
    return text;
}

}  // namespace kestrova
