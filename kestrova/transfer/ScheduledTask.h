#pragma once
// The Windows Task Scheduler's side of a scheduled transfer: the task's name for a program
// folder, its XML (built and read back as plain text, so that it is checked on every platform)
// and the current user's Task Scheduler itself (Windows only).

#include <optional>
#include <string>

#include "program/ProgramContext.h"
#include "support/SecretText.h"
#include "transfer/Schedule.h"

namespace kestrova {

// The name of the task of one program folder: "Kestrova Otomatik Aktarım" and a short hash of
// the folder's path (letter case and separators as Windows reads them), so that two folders never
// share a task; the task's description names the folder.
std::string scheduledTaskName(const ProgramContext& context);
// The one name that an earlier version gave the task of every folder.
inline constexpr const char* kEarlierScheduledTaskName = "Kestrova Otomatik Aktarım";

// How the task logs on: with the account's password it runs whether or not the operator is
// logged on, with network access (Ethernet terminals, an output file on a share); with the
// interactive token only while the operator is logged on.
enum class TaskLogon { Password, InteractiveToken };

struct TaskDefinition {
    TransferSchedule schedule;
    std::string command, arguments, workingFolder;
    TaskLogon logon = TaskLogon::InteractiveToken;
    std::string userId;                    // DOMAIN\user; needed for TaskLogon::Password
    std::string startDate = "2024-01-01";  // the triggers' first day, YYYY-MM-DD
};

// The Task Scheduler's XML of the task.
std::string scheduledTaskXml(const TaskDefinition& task);

// What a task's XML says: none when it is not one of ours (a daily calendar trigger or a
// repeating time trigger).
struct TaskOfXml {
    TransferSchedule schedule;
    std::string command, arguments;
    bool passwordLogon = false;
};
std::optional<TaskOfXml> taskOfXml(const std::string& xml);

// The current user's Task Scheduler (Windows; elsewhere they throw Error, and read gives none).
// Register creates or replaces the task (with `password` for TaskLogon::Password); remove takes
// it away (a missing task is no error); read gives its XML, none when there is no such task.
void registerScheduledTask(const std::string& name, const TaskDefinition& task,
                           const SecretText& password);
void removeScheduledTask(const std::string& name);
std::optional<std::string> readScheduledTask(const std::string& name);
// The current account as the Task Scheduler names it (DOMAIN\user).
std::string currentAccount();

}  // namespace kestrova
