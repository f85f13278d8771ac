// Scheduled transfers in the Task Scheduler of Windows, under Wine: each program folder has its
// own task, found by that folder's name only; a task is created, replaced and removed, and a
// second folder's task is left alone.
//
// What Wine cannot show, and where it is checked instead: Wine's scheduler keeps neither a task's
// triggers nor its action (it gives back an empty <Exec/>) nor its logon type, and it starts no
// task at all. So the trigger, the command line of kestrova-otomatik and the logon with the
// account's password are checked on the task's XML natively (tests/core/ScheduleTest.cpp); that
// the task runs while nobody is logged on, and that kestrova-otomatik.exe opens no console (it is
// a GUI-subsystem program), only Windows itself can show.
#include <gtest/gtest.h>

#include "../core/TestFolder.h"
#include "transfer/Schedule.h"
#include "transfer/ScheduledTask.h"

namespace kestrova {
namespace {

using test::TestFolder;

TEST(ScheduledTask, OnePerFolderCreatedReplacedAndRemoved) {
    TestFolder first, second;
    const ProgramContext a(first.path()), b(second.path());
    ASSERT_NE(scheduledTaskName(a), scheduledTaskName(b));
    removeSchedule(a);
    removeSchedule(b);
    EXPECT_FALSE(readInstalledSchedule(a).has_value());

    TransferSchedule daily;
    daily.enabled = true;
    daily.hour = 7;
    daily.minute = 30;
    installSchedule(a, daily, std::nullopt);
    EXPECT_TRUE(readScheduledTask(scheduledTaskName(a)).has_value());
    EXPECT_TRUE(readInstalledSchedule(a).has_value());
    EXPECT_FALSE(readInstalledSchedule(b).has_value());  // the page of b shows no task of a

    TransferSchedule every = daily;
    every.daily = false;
    every.intervalMinutes = 15;
    installSchedule(b, every, std::nullopt);
    // Replaced, not a second task; with a password for the account (which Wine does not check).
    installSchedule(a, every, SecretText("parola"));
    EXPECT_TRUE(readInstalledSchedule(a).has_value());
    EXPECT_TRUE(readInstalledSchedule(b).has_value());

    removeSchedule(a);
    EXPECT_FALSE(readInstalledSchedule(a).has_value());
    EXPECT_TRUE(readInstalledSchedule(b).has_value());
    removeSchedule(a);  // nothing scheduled is no error
    removeSchedule(b);
    EXPECT_FALSE(readScheduledTask(scheduledTaskName(b)).has_value());
}

// The earlier version's one task of every folder is not this folder's when it names another
// folder (Wine gives no action back, so here it is never taken for ours).
TEST(ScheduledTask, TheEarlierTaskOfAnotherFolderIsLeftAlone) {
    TestFolder folder;
    const ProgramContext context(folder.path());
    TaskDefinition other;
    other.schedule.enabled = true;
    other.command = "C:\\Başka\\kestrova-aktar.exe";
    other.arguments = "--folder \"C:\\Başka\"";
    other.workingFolder = "C:\\Başka\\";
    registerScheduledTask(kEarlierScheduledTaskName, other, SecretText());
    EXPECT_FALSE(readInstalledSchedule(context).has_value());
    TransferSchedule daily;
    daily.enabled = true;
    installSchedule(context, daily, std::nullopt);
    removeSchedule(context);
    EXPECT_TRUE(readScheduledTask(kEarlierScheduledTaskName).has_value());
    removeScheduledTask(kEarlierScheduledTaskName);
}

}  // namespace
}  // namespace kestrova
