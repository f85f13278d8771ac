#pragma once
// The cron side of a scheduled transfer: the line that starts the scheduled run, its entry in a
// crontab (a marking comment that names the program folder, then the line), and the user's
// crontab itself through the crontab program (KESTROVA_CRONTAB names another program, for tests).

#include <optional>
#include <string>

#include "transfer/Schedule.h"

namespace kestrova {

// The crontab line: the schedule's fields, then the program and `--folder` with the folder,
// each quoted for the shell, with every % escaped for cron (which reads a bare % as a new line).
// Throws Error for a path that a crontab line cannot carry (a line break, a backslash before %).
std::string crontabLine(const TransferSchedule& schedule, const std::string& command,
                        const std::string& folder);

// The comment that marks a folder's entry.
std::string crontabMarker(const std::string& folder);

// `crontab` with the folder's entry replaced by `line`, or taken out when there is no line; the
// other lines stay as they are.
std::string crontabWithEntry(const std::string& crontab, const std::string& folder,
                             const std::optional<std::string>& line);

// The folder's entry in `crontab`: its schedule and whether it carries --backups; none when the
// crontab has no entry for the folder. A line that is not one crontabLine writes (changed by
// hand: a step not offered, days of the week) is given with `representable` false, its schedule
// then meaning nothing but that it runs.
struct CrontabEntry {
    TransferSchedule schedule;
    bool backups = false;
    bool representable = true;
    std::string line;
};
std::optional<CrontabEntry> crontabEntry(const std::string& crontab, const std::string& folder);

// The user's crontab (empty when the user has none, or the machine no crontab program) and its
// replacement. Throw Error with the crontab program's own message when it fails.
std::string readUserCrontab();
void writeUserCrontab(const std::string& crontab);

}  // namespace kestrova
