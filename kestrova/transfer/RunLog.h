#pragma once
// The run log Aktarim.log of the program folder: every transfer, from the window or unattended,
// appends one block (Windows-1254, CR LF): when it started and ended, how it was started, each
// device's status text and lines written, what a recovery did, and the error that ended it.

#include <optional>
#include <string>
#include <vector>

#include "program/ProgramContext.h"
#include "support/Clock.h"
#include "transfer/DeviceTransferItem.h"

namespace kestrova {

inline constexpr const char* kPencereden = "pencere";
inline constexpr const char* kKomutSatirindan = "kestrova-aktar";

struct RunLogBlock {
    LocalDateTime start, end;
    std::string startedBy;  // kPencereden or kKomutSatirindan
    std::vector<DeviceTransferItem> devices;
    std::string recovery;  // what a recovery did; empty when there was none
    std::string error;     // the error that ended the run; empty when none did
    std::string summary;   // "N satır aktarıldı, ..." of a run that ended normally
};

// ProgramFolder + "Aktarim.log".
std::string runLogPath(const ProgramContext& context);

// The block's text, lines ended by CR LF, UTF-8.
std::string runLogText(const RunLogBlock& block);

// Appends the block and flushes it to disk. Throws Error when the log cannot be written.
void appendRunLog(const ProgramContext& context, const RunLogBlock& block);

// The last block of an unattended run (started by kestrova-aktar): its first line and its
// result line; none when the log holds none or cannot be read.
struct LastUnattendedRun {
    std::string when;    // "15.12.2026 11:20:05 - 15.12.2026 11:20:07"
    std::string result;  // the "Sonuç: ..." or "Hata: ..." text
};
std::optional<LastUnattendedRun> lastUnattendedRun(const ProgramContext& context);

}  // namespace kestrova
