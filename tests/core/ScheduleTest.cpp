// Scheduled transfers: the choice kept in Ayarlar.ini, the Windows command line and task XML of
// the scheduled run (built and read back here, on every platform: Wine keeps neither the task's
// triggers nor its actions), the crontab line and the user's crontab entry (through a stand-in
// crontab), and the last scheduled run read from the run log.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/wait.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>

#include "FakeCrontab.h"
#include "TestFolder.h"
#include "support/Error.h"
#include "support/Files.h"
#include "transfer/Schedule.h"
#include "transfer/ScheduleCrontab.h"
#include "transfer/ScheduleRunLog.h"
#include "transfer/ScheduledTask.h"

namespace kestrova {
namespace {

using test::TestFolder;

TransferSchedule every(int minutes) {
    TransferSchedule s;
    s.enabled = true;
    s.daily = false;
    s.intervalMinutes = minutes;
    return s;
}

TransferSchedule dailyAt(int hour, int minute) {
    TransferSchedule s;
    s.enabled = true;
    s.hour = hour;
    s.minute = minute;
    return s;
}

TEST(Schedule, KeptInTheSettingsFileWithoutTheBackupsOfEarlierVersions) {
    TestFolder folder;
    folder.write("Ayarlar.ini", "[Ayarlar]\r\nOtomatikYedek=1\r\nOtomatikAralik=45\r\n");
    ProgramContext context(folder.path());
    EXPECT_TRUE(scheduleSettingsCarryBackups(context));
    // An interval that no scheduler runs as shown becomes the nearest offered one.
    EXPECT_EQ(readSchedule(context).intervalMinutes, 30);
    EXPECT_FALSE(readSchedule(context).enabled);

    TransferSchedule chosen = every(120);
    chosen.hour = 6;
    chosen.minute = 5;
    saveSchedule(context, chosen);
    EXPECT_NE(folder.read("Ayarlar.ini").find("OtomatikYedek=0\r\n"), std::string::npos);
    EXPECT_NE(folder.read("Ayarlar.ini")
                  .find("OtomatikAktarim=1\r\nOtomatikTur=aralik\r\nOtomatikSaat=06:05\r\n"),
              std::string::npos);
    EXPECT_FALSE(scheduleSettingsCarryBackups(context));
    EXPECT_EQ(readSchedule(context), chosen);
}

TEST(Schedule, TheWindowsCommandLineKeepsEveryFolderWhole) {
    // What CommandLineToArgvW gives back is the folder itself: backslashes before the closing
    // quote are doubled, others stay single.
    const struct {
        const char* folder;
        const char* arguments;
    } cases[] = {
        {"C:\\", R"(--folder "C:\\")"},
        {"C:\\Kestrova\\", R"(--folder "C:\Kestrova")"},
        {"D:\\Şube Kayıtları\\", R"(--folder "D:\Şube Kayıtları")"},
        {"\\\\sunucu\\pay\\", R"(--folder "\\sunucu\pay")"},
        {"/opt/kestrova/", R"(--folder "/opt/kestrova")"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(scheduledArguments(ProgramContext(c.folder)), c.arguments) << c.folder;
    EXPECT_EQ(windowsQuoted(R"(a\"b\)"), R"("a\\\"b\\")");
}

TEST(Schedule, OneTaskNamePerFolder) {
    const std::string a = scheduledTaskName(ProgramContext("C:\\Kestrova\\"));
    EXPECT_EQ(a.rfind("Kestrova Otomatik Aktarım ", 0), 0u) << a;
    // Windows' own spellings of one folder name one task.
    EXPECT_EQ(scheduledTaskName(ProgramContext("c:/KESTROVA")), a);
    EXPECT_NE(scheduledTaskName(ProgramContext("D:\\Kestrova\\")), a);
    EXPECT_NE(scheduledTaskName(ProgramContext("C:\\Kestrova\\Şube 2\\")), a);
    EXPECT_EQ(scheduledTaskName(ProgramContext("C:\\")).find('\\'), std::string::npos);
}

TEST(Schedule, TheTaskRunsTheWindowlessProgramAsChosen) {
    TaskDefinition task;
    task.command = "C:\\Kestrova & Co\\kestrova-otomatik.exe";
    task.arguments = scheduledArguments(ProgramContext("C:\\Kestrova & Co\\"));
    task.workingFolder = "C:\\Kestrova & Co\\";
    task.startDate = "2026-12-15";
    for (const TransferSchedule& schedule : {dailyAt(18, 45), every(5), every(90), every(720)}) {
        for (const TaskLogon logon : {TaskLogon::Password, TaskLogon::InteractiveToken}) {
            task.schedule = schedule;
            task.logon = logon;
            task.userId = "PC\\operatör";
            const std::string xml = scheduledTaskXml(task);
            SCOPED_TRACE(xml);
            EXPECT_NE(xml.find("<Command>C:\\Kestrova &amp; Co\\kestrova-otomatik.exe</Command>"),
                      std::string::npos);
            EXPECT_NE(xml.find("<Arguments>--folder &quot;C:\\Kestrova &amp; Co&quot;</Arguments>"),
                      std::string::npos);
            EXPECT_EQ(xml.find("--backups"), std::string::npos);
            EXPECT_NE(xml.find("<Description>Kestrova: C:\\Kestrova &amp; Co\\ klasörü"),
                      std::string::npos);
            if (schedule.daily) {
                EXPECT_NE(xml.find("<StartBoundary>2026-12-15T18:45:00</StartBoundary>"),
                          std::string::npos);
                EXPECT_NE(xml.find("<DaysInterval>1</DaysInterval>"), std::string::npos);
            } else {
                EXPECT_NE(xml.find("<Interval>PT" + std::to_string(schedule.intervalMinutes) +
                                   "M</Interval>"),
                          std::string::npos);
                EXPECT_NE(xml.find("<StartBoundary>2026-12-15T00:00:00</StartBoundary>"),
                          std::string::npos);
            }
            if (logon == TaskLogon::Password) {
                EXPECT_NE(xml.find("<UserId>PC\\operatör</UserId>\n"
                                   "      <LogonType>Password</LogonType>"),
                          std::string::npos);
            } else {
                EXPECT_NE(xml.find("<LogonType>InteractiveToken</LogonType>"), std::string::npos);
                EXPECT_EQ(xml.find("<UserId>"), std::string::npos);
            }
            const auto back = taskOfXml(xml);
            ASSERT_TRUE(back.has_value());
            EXPECT_EQ(back->schedule, schedule);
            EXPECT_EQ(back->command, task.command);
            EXPECT_EQ(back->arguments, task.arguments);
            EXPECT_EQ(back->passwordLogon, logon == TaskLogon::Password);
        }
    }
    // Windows gives an interval back in hours and minutes.
    EXPECT_EQ(taskOfXml("<TimeTrigger><Repetition><Interval>PT1H30M</Interval>")->schedule,
              every(90));
    EXPECT_FALSE(taskOfXml("<Task><Triggers/></Task>").has_value());
}

// The minutes of a day at which cron runs a line: its minute and hour fields as crontabLine
// writes them ("*", "*/N" or a number), every day of every month.
std::set<int> cronMinutesOfDay(const std::string& line) {
    std::istringstream in(line);
    std::string minuteField, hourField, rest[3];
    in >> minuteField >> hourField >> rest[0] >> rest[1] >> rest[2];
    for (const std::string& field : rest) EXPECT_EQ(field, "*") << line;
    const auto values = [](const std::string& field, int count) {
        std::set<int> out;
        const int step = field == "*"                ? 1
                         : field.rfind("*/", 0) == 0 ? std::stoi(field.substr(2))
                                                     : 0;
        for (int v = 0; v < count; ++v)
            if (step ? v % step == 0 : v == std::stoi(field)) out.insert(v);
        return out;
    };
    std::set<int> minutes;
    for (const int h : values(hourField, 24))
        for (const int m : values(minuteField, 60)) minutes.insert(h * 60 + m);
    return minutes;
}

TEST(Schedule, TheCrontabLineRunsEveryOfferedIntervalAsShown) {
    for (const int interval : kScheduleIntervals) {
        // The task's times: from midnight on, every interval; the same every day.
        std::set<int> expected;
        for (int m = 0; m < 24 * 60; m += interval) expected.insert(m);
        EXPECT_EQ(1440 % interval, 0) << interval;
        const std::string line =
            crontabLine(every(interval), "/opt/k/kestrova-otomatik", "/opt/k/");
        EXPECT_EQ(cronMinutesOfDay(line), expected) << line;
        EXPECT_EQ(crontabEntry(crontabWithEntry("", "/opt/k/", line), "/opt/k/")->schedule,
                  every(interval));
    }
    const std::string daily = crontabLine(dailyAt(7, 30), "/opt/k/kestrova-otomatik", "/opt/k/");
    EXPECT_EQ(daily, "30 7 * * * '/opt/k/kestrova-otomatik' --folder '/opt/k'");
    EXPECT_EQ(cronMinutesOfDay(daily), std::set<int>{7 * 60 + 30});
    EXPECT_EQ(nearestScheduleInterval(7), 5);
    EXPECT_EQ(nearestScheduleInterval(100), 120);
}

#ifndef _WIN32
// The words that the shell gives the command of a crontab line, after cron has turned its
// unescaped % into the end of the command and \% into %.
std::vector<std::string> wordsAsCronRunsThem(const std::string& line) {
    std::string command;
    std::size_t fields = 0, at = 0;
    while (fields < 5) fields += line[at++] == ' ';
    for (; at < line.size(); ++at) {
        if (line[at] == '\\' && at + 1 < line.size() && line[at + 1] == '%') {
            command += '%';
            ++at;
        } else if (line[at] == '%') {
            break;
        } else {
            command += line[at];
        }
    }
    FILE* shell =
        popen(("set -- " + command + "; for a; do printf '%s\\n' \"$a\"; done").c_str(), "r");
    std::vector<std::string> words;
    char buffer[512];
    while (shell && std::fgets(buffer, sizeof buffer, shell)) {
        words.emplace_back(buffer);
        words.back().pop_back();
    }
    if (shell) pclose(shell);
    return words;
}

TEST(Schedule, TheCrontabLineCarriesAnyFolderWhole) {
    const std::string folder = "/srv/Şube %50 'yeni' $HOME`x`/";
    const std::string line = crontabLine(dailyAt(7, 0), "/opt/k b/kestrova-otomatik", folder);
    EXPECT_EQ(wordsAsCronRunsThem(line),
              (std::vector<std::string>{"/opt/k b/kestrova-otomatik", "--folder",
                                        "/srv/Şube %50 'yeni' $HOME`x`"}));
    EXPECT_THROW(crontabLine(dailyAt(7, 0), "/opt/k", "/srv/a\nb/"), Error);
}
#endif

TEST(Schedule, ACrontabEntryPerFolderLeavesTheOtherLinesAlone) {
    const std::string others = "MAILTO=\"\"\n0 1 * * * yedekle.sh\n";
    std::string crontab = crontabWithEntry(others, "/a/", crontabLine(every(15), "/k", "/a/"));
    crontab = crontabWithEntry(crontab, "/b/", crontabLine(dailyAt(6, 0), "/k", "/b/"));
    EXPECT_EQ(crontab.substr(0, others.size()), others);
    EXPECT_EQ(crontabEntry(crontab, "/a")->schedule, every(15));
    EXPECT_EQ(crontabEntry(crontab, "/b/")->schedule, dailyAt(6, 0));
    EXPECT_FALSE(crontabEntry(crontab, "/c/").has_value());
    // Replaced, not doubled; then taken out.
    crontab = crontabWithEntry(crontab, "/a/", crontabLine(every(30), "/k", "/a/"));
    EXPECT_EQ(crontabEntry(crontab, "/a/")->schedule, every(30));
    EXPECT_EQ(crontab.find(crontabMarker("/a/")), crontab.rfind(crontabMarker("/a/")));
    crontab = crontabWithEntry(crontab, "/a/", std::nullopt);
    EXPECT_FALSE(crontabEntry(crontab, "/a/").has_value());
    EXPECT_EQ(crontab, others + crontabMarker("/b/") + "\n" +
                           crontabLine(dailyAt(6, 0), "/k", "/b/") + "\n");
    // A line changed by hand that the offered choices cannot show is known as such.
    for (const char* times : {"*/7 * * * *", "30 7 * * 1-5", "0 */5 * * *"}) {
        const auto entry =
            crontabEntry(crontabMarker("/a/") + "\n" + times + " '/k' --folder '/a'\n", "/a/");
        ASSERT_TRUE(entry.has_value()) << times;
        EXPECT_FALSE(entry->representable) << times;
    }
    EXPECT_TRUE(crontabEntry(crontabMarker("/a/") + "\n*/20 * * * * '/k' --folder '/a'\n", "/a/")
                    ->representable);
    // An entry of an earlier version that read the whole log is known as such.
    EXPECT_TRUE(
        crontabEntry(crontabMarker("/a/") + "\n0 7 * * * '/k' --folder '/a' --backups\n", "/a/")
            ->backups);
}

// The password for the task is moved from the dialog to the Task Scheduler, never copied: a move
// takes the buffer itself along (a short std::string would leave its bytes behind in the
// object moved from), and the buffer is wiped when it goes.
TEST(Schedule, ThePasswordMovesWithItsBufferAndIsWiped) {
    SecretText password(std::string_view("kısa"));
    const char* bytes = password.view().data();
    SecretText moved(std::move(password));
    EXPECT_EQ(moved.view().data(), bytes);
    EXPECT_EQ(moved.view(), "kısa");
    EXPECT_TRUE(password.empty());
    SecretText assigned;
    assigned = std::move(moved);
    EXPECT_EQ(assigned.view().data(), bytes);
    EXPECT_TRUE(moved.empty());
    char buffer[] = "parola";
    wipe(buffer, sizeof buffer - 1);
    EXPECT_EQ(std::string(buffer, sizeof buffer - 1), std::string(6, '\0'));
}

#ifndef _WIN32
TEST(Schedule, InstalledInTheUsersCrontabAndReadBack) {
    test::FakeCrontab crontab;
    TestFolder folder;
    ProgramContext context(folder.path());
    EXPECT_FALSE(readInstalledSchedule(context).has_value());  // "no crontab for ..." is none
    crontab.set("0 1 * * * yedekle.sh\n");
    installSchedule(context, every(20), std::nullopt);
    const auto held = readInstalledSchedule(context);
    ASSERT_TRUE(held.has_value());
    EXPECT_EQ(held->schedule, every(20));
    EXPECT_TRUE(held->current && held->runsLoggedOff && !held->backups);
    EXPECT_NE(crontab.text().find("kestrova-otomatik' --folder '" +
                                  folder.path().substr(0, folder.path().size() - 1) + "'\n"),
              std::string::npos);
    installSchedule(context, dailyAt(23, 59), std::nullopt);
    EXPECT_EQ(readInstalledSchedule(context)->schedule, dailyAt(23, 59));
    removeSchedule(context);
    EXPECT_EQ(crontab.text(), "0 1 * * * yedekle.sh\n");
    removeSchedule(context);  // nothing scheduled is no error

    setenv("KESTROVA_CRONTAB", "false", 1);  // a crontab that fails says so
    EXPECT_THROW(installSchedule(context, every(20), std::nullopt), Error);
    // No cron on the machine: nothing is scheduled, and scheduling says what is missing.
    setenv("KESTROVA_CRONTAB", "kestrova-no-such-crontab", 1);
    EXPECT_FALSE(readInstalledSchedule(context).has_value());
    try {
        installSchedule(context, every(20), std::nullopt);
        ADD_FAILURE() << "installed without a crontab program";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("cron kurulu olmalı"), std::string::npos);
    }
}
#endif

#ifndef _WIN32
// kestrova-otomatik as the scheduler starts it: `--folder` only; it says nothing on standard
// output or error (under Windows it has no console), reads the new records only and writes its
// block to the run log, where "Son otomatik:" finds it; a run that failed at start-up leaves a
// block that says why.
int runScheduled(const TestFolder& folder, const std::string& arguments) {
    const std::string program = executableFolder() + "../kestrova/kestrova-otomatik";
    const int status = std::system(
        ("'" + program + "' " + arguments + " >'" + folder.file("out.txt") + "' 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Schedule, TheScheduledRunReadsNewRecordsSilentlyIntoTheRunLog) {
    TestFolder folder;
    folder.write("Cihazlar.Dat",
                 "CihazNo\tCihazAdi\tMakineNo\tBaglantiTipi\tIPAdres\tParola\tPort\tIsaret\tDurum\t"
                 "Aciklama\tTransferDurumu\tComportNo\tGCTip\r\n"
                 "1\tKap\xFD\t1\t3\t\t\t0\t1\t\t\t\t\t1\r\n");
    folder.write("Backup/.keep", "");
    folder.write("SanalCihazlar.json",
                 R"({"terminals":[{"machineNumber":1,"usb":true,"readPointer":1,"log":)"
                 R"([[1,1,2024,3,5,8,0,0],[2,1,2024,3,5,9,0,0]]}]})");
    EXPECT_EQ(runScheduled(folder, "--folder '" + folder.path() + "'"), 0);
    EXPECT_EQ(folder.read("out.txt"), "");
    EXPECT_EQ(folder.read("Hareketler.txt"), "001,000002,1,2024/03/05,09:00:00,1\r\n");
    const auto last = lastScheduledRun(ProgramContext(folder.path()));
    ASSERT_TRUE(last.has_value());
    EXPECT_EQ(last->result.rfind("Sonuç: 1 kayıt aktarıldı", 0), 0u) << last->result;

    // Only what the scheduler passes: --backups is no option of it.
    EXPECT_EQ(runScheduled(folder, "--folder '" + folder.path() + "' --backups"), 2);

    folder.write("Cihazlar.Dat", "CihazNo\tMakineNo\r\n1\tabc\r\n");
    EXPECT_EQ(runScheduled(folder, "--folder '" + folder.path() + "'"), 1);
    EXPECT_EQ(folder.read("out.txt"), "");
    EXPECT_NE(lastScheduledRun(ProgramContext(folder.path()))->result.find("Hata: "),
              std::string::npos);
}
#endif

TEST(Schedule, TheLastScheduledRunIsOneThatTheScheduleStarted) {
    TestFolder folder;
    ProgramContext context(folder.path());
    EXPECT_FALSE(lastScheduledRun(context).has_value());
    folder.write("Aktarim.log",
                 "=== Aktar\xFDm 14.12.2026 03:00:00 - 14.12.2026 03:00:02, ba\xFElatan: "
                 "zamanlay\xFD"
                 "c\xFD\r\n  Sonu\xE7: 12 kay\xFDt aktar\xFDld\xFD\r\n"
                 "=== Aktar\xFDm 15.12.2026 09:00:00 - 15.12.2026 09:00:01, ba\xFElatan: "
                 "kestrova-aktar\r\n  Sonu\xE7: 3 kay\xFDt aktar\xFDld\xFD\r\n"
                 "=== Aktar\xFDm 15.12.2026 10:00:00 - 15.12.2026 10:00:01, ba\xFElatan: "
                 "pencere\r\n  Sonu\xE7: 1 kay\xFDt aktar\xFDld\xFD\r\n");
    const auto last = lastScheduledRun(context);
    ASSERT_TRUE(last.has_value());
    EXPECT_EQ(last->when, "14.12.2026 03:00:00 - 14.12.2026 03:00:02");
    EXPECT_EQ(last->result, "Sonuç: 12 kayıt aktarıldı");
}

}  // namespace
}  // namespace kestrova
