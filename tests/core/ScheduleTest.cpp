// Scheduled transfers: the choice kept in Ayarlar.ini, the Task Scheduler's XML written and read
// back, and the crontab line.
#include <gtest/gtest.h>

#include "TestFolder.h"
#include "transfer/Schedule.h"

namespace kestrova {
namespace {

using test::TestFolder;

TEST(Schedule, KeptInTheSettingsFileUnderItsOwnKeys) {
    TestFolder folder;
    ProgramContext context(folder.path());
    EXPECT_FALSE(readSchedule(context).enabled);
    TransferSchedule chosen;
    chosen.enabled = true;
    chosen.daily = false;
    chosen.intervalMinutes = 45;
    chosen.hour = 6;
    chosen.minute = 5;
    chosen.backups = true;
    saveSchedule(context, chosen);
    EXPECT_NE(folder.read("Ayarlar.ini")
                  .find("OtomatikAktarim=1\r\nOtomatikTur=aralik\r\n"
                        "OtomatikSaat=06:05\r\nOtomatikAralik=45\r\n"
                        "OtomatikYedek=1\r\n"),
              std::string::npos);
    const TransferSchedule back = readSchedule(context);
    EXPECT_TRUE(back.enabled && !back.daily && back.intervalMinutes == 45 && back.hour == 6 &&
                back.minute == 5 && back.backups);
}

TEST(Schedule, TheTaskXmlReadsBackAsTheSchedule) {
    TestFolder folder;
    ProgramContext context(folder.path());
    for (const bool daily : {true, false}) {
        TransferSchedule chosen;
        chosen.enabled = true;
        chosen.daily = daily;
        chosen.hour = 18;
        chosen.minute = 45;
        chosen.intervalMinutes = 90;
        chosen.backups = !daily;
        const std::string xml =
            scheduledTaskXml(chosen, "C:\\Kestrova & Co\\kestrova-aktar.exe",
                             aktarArguments(context, chosen.backups), context.ProgramFolder);
        EXPECT_NE(xml.find("<Command>C:\\Kestrova &amp; Co\\kestrova-aktar.exe</Command>"),
                  std::string::npos);
        const auto back = scheduleOfTaskXml(xml);
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(back->daily, daily);
        if (daily) {
            EXPECT_TRUE(back->hour == 18 && back->minute == 45);
        } else {
            EXPECT_EQ(back->intervalMinutes, 90);
        }
        EXPECT_EQ(back->backups, !daily);
    }
    EXPECT_FALSE(scheduleOfTaskXml("<Task><Triggers/></Task>").has_value());
}

TEST(Schedule, TheFolderArgumentEndsWithoutASeparatorBeforeItsQuote) {
    ProgramContext context("C:\\Kestrova\\");
    EXPECT_EQ(aktarArguments(context, false).substr(0, 21), "--folder \"C:\\Kestrova");
    EXPECT_EQ(aktarArguments(context, false).back(), '"');
    EXPECT_NE(aktarArguments(context, false).find("Kestrova\""), std::string::npos);
}

TEST(Schedule, TheCrontabLine) {
    TransferSchedule s;
    s.enabled = true;
    s.hour = 7;
    s.minute = 30;
    EXPECT_EQ(crontabLine(s, "/opt/k/kestrova-aktar", "--folder \"/opt/k\""),
              "30 7 * * * \"/opt/k/kestrova-aktar\" --folder \"/opt/k\"");
    s.daily = false;
    s.intervalMinutes = 15;
    EXPECT_EQ(crontabLine(s, "a", "b"), "*/15 * * * * \"a\" b");
    s.intervalMinutes = 120;
    EXPECT_EQ(crontabLine(s, "a", "b"), "0 */2 * * * \"a\" b");
}

}  // namespace
}  // namespace kestrova
