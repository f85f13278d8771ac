#pragma once
// Unattended transfers at set times: kestrova-otomatik (the transfer without a window or console)
// started by the system's scheduler for one program folder, every day at a time or every so many
// minutes. A scheduled run reads the new records only; the whole log ("Cihazlardan yedekleri
// al") is read only by a run that someone starts. The choice is kept in Ayarlar.ini
// (OtomatikAktarim, OtomatikTur, OtomatikSaat, OtomatikAralik) and made real in the system's
// scheduler: on Windows a task of the current user's Task Scheduler, one per program folder; on
// Linux an entry of the user's crontab, marked with the folder. Both are read back, so what the
// settings page shows is what is scheduled.

#include <optional>
#include <string>

#include "program/ProgramContext.h"
#include "support/SecretText.h"

namespace kestrova {

struct TransferSchedule {
    bool enabled = false;
    bool daily = true;  // every day at hour:minute; false: every intervalMinutes
    int hour = 7, minute = 0;
    int intervalMinutes = 60;

    bool operator==(const TransferSchedule&) const = default;
};

// The intervals offered: each divides the hour or the day, so every scheduler runs them at the
// same clock times every day (a cron step restarts each hour, a repeating task does not).
inline constexpr int kScheduleIntervals[] = {5, 10, 15, 20, 30, 60, 120, 180, 240, 360, 480, 720};
// The offered interval nearest to `minutes` (the smaller one on a tie).
int nearestScheduleInterval(int minutes);

// The run log's starter of a run that the schedule started.
inline constexpr const char* kZamanlayicidan = "zamanlayıcı";

// The choice as Ayarlar.ini keeps it (defaults for missing or unusable values). Throws the
// settings file's read error.
TransferSchedule readSchedule(const ProgramContext& context);
// Keeps the choice in Ayarlar.ini (and clears OtomatikYedek, which no schedule carries any
// more). Throws the settings-write error.
void saveSchedule(const ProgramContext& context, const TransferSchedule& schedule);
// OtomatikYedek=1: a schedule saved by an earlier version with "Cihazlardan yedekleri al".
bool scheduleSettingsCarryBackups(const ProgramContext& context);

// kestrova-otomatik beside the running program, and its arguments for the program folder (one
// string as the Windows command line reads it).
std::string scheduledProgramPath();
std::string scheduledArguments(const ProgramContext& context);
// One argument of a Windows command line: quoted, with the backslashes before the closing quote
// doubled, so that "C:\" arrives as C:\ and not as C:".
std::string windowsQuoted(const std::string& argument);

// What the system's scheduler holds for a program folder.
struct HeldSchedule {
    TransferSchedule schedule;
    bool backups = false;        // its command carries --backups (an earlier version's)
    bool runsLoggedOff = false;  // runs whether or not the operator is logged on
    bool current = true;         // started the way this version starts it (program and name)
    // The scheduler's entry as it stands when the frame cannot show it (changed by hand, as a
    // crontab line with days of the week); empty otherwise.
    std::string unrepresented;
};

// This folder's schedule as the system holds it; none when nothing is scheduled for it. Throws
// Error when the scheduler cannot be asked.
std::optional<HeldSchedule> readInstalledSchedule(const ProgramContext& context);

// Makes the system's scheduler start this folder's scheduled run as chosen (an enabled
// schedule), replacing what it held for the folder. On Windows a `password` of the current
// account lets the task run whether or not the operator is logged on; without it the task runs
// only while the operator is logged on. Throws Error with the scheduler's reason.
void installSchedule(const ProgramContext& context, const TransferSchedule& schedule,
                     const std::optional<SecretText>& password);

// Throws Error when the scheduled run would run with the operator's stored password from a
// place that another account can write (the programs' folder, a program in it, the program
// folder): what was refused and what to fix. For installSchedule with a password, and for
// kestrova-otomatik itself when its task logs on with a password or cannot be read (Windows;
// elsewhere nothing is checked).
void requireSafeScheduledRun(const ProgramContext& context, const std::string& refused);
// kestrova-otomatik's check before it touches anything: requireSafeScheduledRun when this
// folder's task logs on with a password, or when that cannot be told.
void checkScheduledRunPlace(const ProgramContext& context);

// Takes this folder's schedule out of the system's scheduler (the Windows task or the crontab
// entry); nothing scheduled is no error. Throws Error with the scheduler's reason.
void removeSchedule(const ProgramContext& context);

}  // namespace kestrova
