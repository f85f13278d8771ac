// Scheduled transfers in the Task Scheduler of Windows (under Wine): switched on, the task
// exists; changed, it is replaced; switched off, it is gone. Where the scheduler gives the
// task's triggers and actions back (Windows does; Wine 8 stores neither), they are the chosen
// ones: kestrova-aktar's command line and the trigger.
#include <gtest/gtest.h>

#include "../core/TestFolder.h"
#include "transfer/Schedule.h"

namespace kestrova {
namespace {

using test::TestFolder;

TEST(ScheduledTask, CreatedChangedAndRemoved) {
    TestFolder folder;
    ProgramContext context(folder.path());
    const std::string name = std::string(kScheduledTaskName) + " (test)";
    removeScheduledTask(name);
    EXPECT_FALSE(readScheduledTask(name).has_value());

    TransferSchedule daily;
    daily.enabled = true;
    daily.hour = 7;
    daily.minute = 30;
    daily.backups = true;
    const std::string command = aktarProgramPath();
    const std::string arguments = aktarArguments(context, daily.backups);
    registerScheduledTask(name, scheduledTaskXml(daily, command, arguments, context.ProgramFolder));
    const auto xml = readScheduledTask(name);
    ASSERT_TRUE(xml.has_value());
    const bool complete = xml->find("<Exec/>") == std::string::npos;  // Wine keeps no actions
    if (complete) {
        EXPECT_NE(xml->find("kestrova-aktar.exe</Command>"), std::string::npos) << *xml;
        EXPECT_NE(xml->find("--folder &quot;"), std::string::npos) << *xml;
        const auto back = scheduleOfTaskXml(*xml);
        ASSERT_TRUE(back.has_value()) << *xml;
        EXPECT_TRUE(back->daily);
        EXPECT_EQ(back->hour, 7);
        EXPECT_EQ(back->minute, 30);
        EXPECT_TRUE(back->backups);
    }

    TransferSchedule every;
    every.enabled = true;
    every.daily = false;
    every.intervalMinutes = 15;
    registerScheduledTask(name, scheduledTaskXml(every, command, aktarArguments(context, false),
                                                 context.ProgramFolder));
    const auto replaced = readScheduledTask(name);
    ASSERT_TRUE(replaced.has_value());
    if (complete) {
        const auto changed = scheduleOfTaskXml(*replaced);
        ASSERT_TRUE(changed.has_value());
        EXPECT_FALSE(changed->daily);
        EXPECT_EQ(changed->intervalMinutes, 15);
        EXPECT_FALSE(changed->backups);
    }

    removeScheduledTask(name);
    EXPECT_FALSE(readScheduledTask(name).has_value());
    removeScheduledTask(name);  // a missing task is no error
}

}  // namespace
}  // namespace kestrova
