#pragma once
// Unattended transfers at set times: kestrova-aktar started by the system's scheduler for the
// program folder, every day at a time or every so many minutes. The choice is kept in
// Ayarlar.ini (OtomatikAktarim, OtomatikTur, OtomatikSaat, OtomatikAralik). On Windows it is a
// task of the Task Scheduler for the current user (no administrator rights), which is read
// back, so what the settings page shows is what is scheduled; elsewhere the page shows the
// crontab line to use.

#include <optional>
#include <string>

#include "program/ProgramContext.h"

namespace kestrova {

struct TransferSchedule {
    bool enabled = false;
    bool daily = true;  // every day at hour:minute; false: every intervalMinutes
    int hour = 7, minute = 0;
    int intervalMinutes = 60;
    bool backups = false;  // "Cihazlardan yedekleri al": --backups
};

inline constexpr const char* kScheduledTaskName = "Kestrova Otomatik Aktarım";

// The choice as Ayarlar.ini keeps it (defaults for missing or unreadable keys).
TransferSchedule readSchedule(const ProgramContext& context);
// Keeps the choice in Ayarlar.ini. Throws the settings-write error.
void saveSchedule(const ProgramContext& context, const TransferSchedule& schedule);

// kestrova-aktar beside the running program, and its arguments for the program folder.
std::string aktarProgramPath();
std::string aktarArguments(const ProgramContext& context, bool backups);

// The Task Scheduler's XML of the task, and the schedule read back from such XML (none when it
// is not one of ours: a daily calendar trigger or a repeating time trigger).
std::string scheduledTaskXml(const TransferSchedule& schedule, const std::string& command,
                             const std::string& arguments, const std::string& workingFolder);
std::optional<TransferSchedule> scheduleOfTaskXml(const std::string& xml);

// The crontab line that starts the same command.
std::string crontabLine(const TransferSchedule& schedule, const std::string& command,
                        const std::string& arguments);

// The Task Scheduler of the current user (Windows; elsewhere they throw Error). Register
// creates or replaces the task; remove takes it away (a missing task is no error); read gives
// its XML, none when there is no such task.
void registerScheduledTask(const std::string& name, const std::string& xml);
void removeScheduledTask(const std::string& name);
std::optional<std::string> readScheduledTask(const std::string& name);

}  // namespace kestrova
