#pragma once
// The run log Aktarim.log of the program folder (Windows-1254, CR LF). Every transfer, from the
// window or unattended, appends a start line before it touches any terminal
//   "=== Aktarım başladı 15.12.2026 11:20:05, başlatan: pencere, çalışma: <id>"
// and, when it ends, its block: when it started and ended, how it was started, its id, and the
// run's report (each device, what a recovery did, the files, the error that ended it). A run
// that was killed leaves its start line without a block; the next run finds it and says so. A run
// refused before it began (another run holds the folder, the device table cannot be read) leaves
// a block of its own.

#include <optional>
#include <string>
#include <vector>

#include "program/ProgramContext.h"
#include "support/Clock.h"

namespace kestrova {

inline constexpr const char* kPencereden = "pencere";
inline constexpr const char* kKomutSatirindan = "kestrova-aktar";

struct RunLogBlock {
    std::string id;  // the run's id, as in its start line; empty for a refused run
    LocalDateTime start, end;
    std::string startedBy;  // kPencereden or kKomutSatirindan
    // The run's report (RunReport.h), lines ended by "\n", with its "Hata: " and "Sonuç: "
    // lines; empty for a run refused before it began.
    std::string report;
    std::string error;  // why a run was refused before it began
};

// ProgramFolder + "Aktarim.log".
std::string runLogPath(const ProgramContext& context);

// The block's text, lines ended by CR LF, UTF-8.
std::string runLogText(const RunLogBlock& block);

// Appends the block and flushes it to disk. Throws Error when the log cannot be written.
void appendRunLog(const ProgramContext& context, const RunLogBlock& block);

// A new run id, unique in the folder.
std::string newRunId();
// Appends the run's start line and flushes it. Throws Error when the log cannot be written.
void appendRunStart(const ProgramContext& context, const RunLogBlock& block);
// The start time of the last run whose start line has no block after it (a run that was killed
// or lost its power); none when every run ended. Call it before appending the new start line,
// with the folder's lock held.
std::optional<std::string> lastUnendedRun(const ProgramContext& context);

// The last block of an unattended run (started by kestrova-aktar): its first line and its
// result line; none when the log holds none or cannot be read.
struct LastUnattendedRun {
    std::string when;    // "15.12.2026 11:20:05 - 15.12.2026 11:20:07"
    std::string result;  // the "Sonuç: ..." or "Hata: ..." text
};
std::optional<LastUnattendedRun> lastUnattendedRun(const ProgramContext& context);
// The same for the last block of a run started by `startedBy`.
std::optional<LastUnattendedRun> lastRunStartedBy(const ProgramContext& context,
                                                  const std::string& startedBy);

// Appends the block of another command, "=== <title> <time>" and its lines set in by two
// spaces, and flushes it. Throws Error when the log cannot be written.
void appendCommandLog(const ProgramContext& context, const std::string& title,
                      const std::vector<std::string>& lines);

// The block of a run that ended before its transfer began (start-up, the device control), so
// that the log tells it too. Never throws: when the log cannot be written, the caller's exit
// status and message tell it.
void appendFailedStart(const ProgramContext& context, const std::string& startedBy,
                       const LocalDateTime& start, const std::string& error) noexcept;

}  // namespace kestrova
