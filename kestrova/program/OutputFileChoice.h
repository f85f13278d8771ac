#pragma once
// Which file may take the attendance lines. Never one of the program's own files (the lines
// would corrupt it); an existing file that holds something else than attendance lines only
// after the operator said so; and only a path that Ayarlar.ini can keep, so that the next start
// writes to the same file.

#include <optional>
#include <string>

#include "program/ProgramContext.h"
#include "program/Ui.h"

namespace kestrova {

// Why `path` cannot be the output file (a file of the program: its tables, settings, run
// journal, run log, locks, programs, anything under Data or Backup; or a folder), or none.
std::optional<std::string> ownFileReason(const ProgramContext& context, const std::string& path);

// What the operator is told of an output file (Ayarlar.ini's KayitDosyasi) that names one of the
// program's own files, at start and by every run that refuses it; none for a usable one.
std::optional<std::string> unusableOutputFileMessage(const ProgramContext& context);

// Why the existing file at `path` does not look like attendance lines (binary bytes, or a line
// of another shape, judged on its first 64 KiB), or none: also for a missing, empty or
// unreadable file.
std::optional<std::string> notAttendanceReason(const std::string& path);

// What the settings page says about an output path that the scheduled run with the operator's
// stored password cannot reach: a drive letter that only this logon session has (a mapped
// network drive, or a drive this session does not have at all). None otherwise.
std::optional<std::string> scheduledRunReachNote(const std::string& outputPath);

// The operator's new output path, typed or chosen. A path on a mapped network drive is taken as
// its share's UNC path (\\server\share\...), which the scheduled run reaches too. Taken, that is
// saved as KayitDosyasi and then in force, only when it may be: a file of the program is refused
// with a message; an existing file that is no attendance lines is asked about first ("Hayır" by
// default); a path that cannot be saved (a character outside Windows-1254, a failed write) is
// refused with a message. Returns whether it was taken; OutputFilePath is the path in force either
// way.
bool changeOutputFile(ProgramContext& context, const std::string& path, Ui& ui);

}  // namespace kestrova
