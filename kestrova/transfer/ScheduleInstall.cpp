// A folder's schedule in the system's scheduler: the Windows task or the user's crontab entry.
#include "support/Clock.h"
#include "support/Error.h"
#include "support/Files.h"
#include "support/FolderAccess.h"
#include "support/Text.h"
#include "transfer/Schedule.h"
#include "transfer/ScheduleCrontab.h"
#include "transfer/ScheduledTask.h"

namespace kestrova {
namespace {

#ifdef _WIN32
// The program folder of a task's arguments (--folder "..."), with its separator at the end.
std::string folderOfArguments(const std::string& arguments) {
    // The searched text is 10 characters long, hence at + 10. The value ends at the next quote,
    // and its trailing backslashes, doubled for a drive root, shrink to one: "C:\\" gives C:\.
    const std::size_t at = arguments.find("--folder \"");
    if (at == std::string::npos) return {};
    std::string folder = arguments.substr(at + 10);
    folder = folder.substr(0, folder.find('"'));
    while (!folder.empty() && folder.back() == '\\') folder.pop_back();
    return folder + "\\";
}

// The task an earlier version kept under one name for every folder, when it is this folder's.
bool earlierTaskIsOurs(const ProgramContext& context) {
    // The name says nothing about the folder, so the task's own arguments decide. Without this
    // check one folder could report or remove another folder's schedule. XML that taskOfXml cannot
    // read counts as not ours.
    const auto xml = readScheduledTask(kEarlierScheduledTaskName);
    if (!xml) return false;
    const auto task = taskOfXml(*xml);
    return task && samePath(folderOfArguments(task->arguments), context.ProgramFolder);
}

std::optional<HeldSchedule> heldOfXml(const ProgramContext& context, const std::string& xml,
                                      bool current) {
    HeldSchedule held;
    held.current = current;
    if (const auto task = taskOfXml(xml)) {
        held.schedule = task->schedule;
        held.backups = task->arguments.find("--backups") != std::string::npos;
        held.runsLoggedOff = task->passwordLogon;
        const std::string program = "kestrova-otomatik.exe";
        // Only the end of the command is compared, so the program's folder does not matter here.
        // The size test comes first because the subtraction would wrap for a shorter command.
        held.current = current && task->command.size() >= program.size() &&
                       equalsIgnoringCase(
                           task->command.substr(task->command.size() - program.size()), program);
    } else {
        // A scheduler that gives no triggers back (Wine) leaves the details to the settings.
        held.schedule = readSchedule(context);
        // The task exists, so it counts as enabled even when the settings say otherwise.
        held.schedule.enabled = true;
        held.runsLoggedOff = xml.find("<LogonType>Password</LogonType>") != std::string::npos;
    }
    return held;
}
#endif

}  // namespace

void requireSafeScheduledRun(const ProgramContext& context, const std::string& refused) {
    requireOnlyOurs(executableFolder(), refused);
    // When the programs lie in the program folder itself, one check covers both.
    if (!samePath(executableFolder(), context.ProgramFolder))
        requireOnlyOurs(context.ProgramFolder, refused);
}

#ifdef _WIN32

void checkScheduledRunPlace(const ProgramContext& context) {
    // Stays true when the read throws, and a missing task counts the same; only a task found to
    // use the interactive logon skips the check.
    bool withPassword = true;
    try {
        const auto held = readInstalledSchedule(context);
        withPassword = !held || held->runsLoggedOff;
    } catch (const Error&) {
        // not told: checked as if it did
    }
    if (withPassword)
        requireSafeScheduledRun(context,
                                "Otomatik aktarım çalıştırılmadı: görev Windows parolanızla, "
                                "oturum kapalıyken de çalışıyor.");
}

std::optional<HeldSchedule> readInstalledSchedule(const ProgramContext& context) {
    // A task under the folder's own name wins; the earlier shared name is tried only without one,
    // and is reported as not current.
    if (const auto xml = readScheduledTask(scheduledTaskName(context)))
        return heldOfXml(context, *xml, true);
    if (earlierTaskIsOurs(context))
        return heldOfXml(context, *readScheduledTask(kEarlierScheduledTaskName), false);
    return std::nullopt;
}

void installSchedule(const ProgramContext& context, const TransferSchedule& schedule,
                     const std::optional<SecretText>& password) {
    TaskDefinition task;
    task.schedule = schedule;
    task.command = scheduledProgramPath();
    task.arguments = scheduledArguments(context);
    task.workingFolder = context.ProgramFolder;
    const LocalDateTime now = localNow();
    // The triggers start from today's local date instead of the struct's fixed default.
    task.startDate = format("%04d-%02d-%02d", now.year, now.month, now.day);
    if (password) {
        // Checked before anything is registered, so a refusal leaves the scheduler as it was.
        requireSafeScheduledRun(context, "Otomatik aktarım Windows parolanızla kaydedilmedi.");
        task.logon = TaskLogon::Password;
        task.userId = currentAccount();
    }
    const SecretText none;
    registerScheduledTask(scheduledTaskName(context), task, password ? *password : none);
    // Removed only after the new task is registered: if registering throws, the earlier schedule
    // still stands. Left in place, it would start the folder's transfer a second time.
    if (earlierTaskIsOurs(context)) removeScheduledTask(kEarlierScheduledTaskName);
}

void removeSchedule(const ProgramContext& context) {
    removeScheduledTask(scheduledTaskName(context));
    // Otherwise readInstalledSchedule would still find the earlier task and show the folder as
    // scheduled.
    if (earlierTaskIsOurs(context)) removeScheduledTask(kEarlierScheduledTaskName);
}

#else

void checkScheduledRunPlace(const ProgramContext&) {}

std::optional<HeldSchedule> readInstalledSchedule(const ProgramContext& context) {
    const auto entry = crontabEntry(readUserCrontab(), context.ProgramFolder);
    if (!entry) return std::nullopt;
    HeldSchedule held;
    held.schedule = entry->schedule;
    held.backups = entry->backups;
    held.runsLoggedOff = true;  // cron runs whether or not anyone is logged on
    // The closing quote and the blank are part of the match, as crontabLine writes them, so a
    // longer name such as kestrova-otomatik-2 does not count as current.
    held.current = entry->line.find("kestrova-otomatik' ") != std::string::npos;
    if (!entry->representable) {
        // Shown as it stands and left alone: rewriting it would change when it runs.
        held.unrepresented = entry->line;
        held.backups = false;
        held.current = true;
    }
    return held;
}

void installSchedule(const ProgramContext& context, const TransferSchedule& schedule,
                     const std::optional<SecretText>&) {
    // Built before the crontab is read, so a path that cannot be written throws with nothing
    // changed.
    const std::string line = crontabLine(schedule, scheduledProgramPath(), context.ProgramFolder);
    // A failed read throws before the write, which keeps the user's other lines.
    writeUserCrontab(crontabWithEntry(readUserCrontab(), context.ProgramFolder, line));
}

void removeSchedule(const ProgramContext& context) {
    const std::string crontab = readUserCrontab();
    // The second test catches a marker on the last line with no command below it, for which
    // crontabEntry gives none. When neither is found nothing is written, so a user without a
    // crontab does not get an empty one.
    if (crontabEntry(crontab, context.ProgramFolder) ||
        crontab.find(crontabMarker(context.ProgramFolder)) != std::string::npos)
        writeUserCrontab(crontabWithEntry(crontab, context.ProgramFolder, std::nullopt));
}

#endif

}  // namespace kestrova
