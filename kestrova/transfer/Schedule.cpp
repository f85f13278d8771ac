#include "transfer/Schedule.h"

#include <regex>

#include "support/Clock.h"
#include "support/Error.h"
#include "support/Files.h"
#include "support/Text.h"

namespace kestrova {
namespace {

constexpr std::string_view kEnabledKey = "OtomatikAktarim";
constexpr std::string_view kKindKey = "OtomatikTur";         // "saat" or "aralik"
constexpr std::string_view kTimeKey = "OtomatikSaat";        // "HH:MM"
constexpr std::string_view kIntervalKey = "OtomatikAralik";  // minutes
constexpr std::string_view kBackupsKey = "OtomatikYedek";

std::string xmlEscaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// A folder for a command line: no separator at its end (before a closing quote, a backslash
// would escape it), and quoted.
std::string quotedFolder(std::string folder) {
    while (folder.size() > 3 && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
    return "\"" + folder + "\"";
}

}  // namespace

TransferSchedule readSchedule(const ProgramContext& context) {
    const SettingsFile& s = context.Settings;
    TransferSchedule schedule;
    schedule.enabled =
        parseInteger(s.readString(kAyarlarSection, kEnabledKey, "0")).value_or(0) != 0;
    schedule.daily = s.readString(kAyarlarSection, kKindKey, "saat") != "aralik";
    int h = 0, m = 0;
    if (std::sscanf(s.readString(kAyarlarSection, kTimeKey, "07:00").c_str(), "%d:%d", &h, &m) ==
            2 &&
        h >= 0 && h < 24 && m >= 0 && m < 60) {
        schedule.hour = h;
        schedule.minute = m;
    }
    const auto interval = parseInteger(s.readString(kAyarlarSection, kIntervalKey, "60"));
    if (interval && *interval >= 1 && *interval <= 1440) schedule.intervalMinutes = *interval;
    schedule.backups =
        parseInteger(s.readString(kAyarlarSection, kBackupsKey, "0")).value_or(0) != 0;
    return schedule;
}

void saveSchedule(const ProgramContext& context, const TransferSchedule& schedule) {
    KaydetInt(context, kAyarlarSection, kEnabledKey, schedule.enabled ? 1 : 0);
    KaydetSTR(context, kAyarlarSection, kKindKey, schedule.daily ? "saat" : "aralik");
    KaydetSTR(context, kAyarlarSection, kTimeKey,
              format("%02d:%02d", schedule.hour, schedule.minute));
    KaydetInt(context, kAyarlarSection, kIntervalKey, schedule.intervalMinutes);
    KaydetInt(context, kAyarlarSection, kBackupsKey, schedule.backups ? 1 : 0);
}

std::string aktarProgramPath() {
#ifdef _WIN32
    return executableFolder() + "kestrova-aktar.exe";
#else
    return executableFolder() + "kestrova-aktar";
#endif
}

std::string aktarArguments(const ProgramContext& context, bool backups) {
    return "--folder " + quotedFolder(context.ProgramFolder) + (backups ? " --backups" : "");
}

std::string scheduledTaskXml(const TransferSchedule& schedule, const std::string& command,
                             const std::string& arguments, const std::string& workingFolder) {
    const LocalDateTime today = localNow();
    std::string trigger;
    if (schedule.daily) {
        trigger = format(
            "    <CalendarTrigger>\n"
            "      <StartBoundary>%04d-%02d-%02dT%02d:%02d:00</StartBoundary>\n"
            "      <Enabled>true</Enabled>\n"
            "      <ScheduleByDay><DaysInterval>1</DaysInterval></ScheduleByDay>\n"
            "    </CalendarTrigger>\n",
            today.year, today.month, today.day, schedule.hour, schedule.minute);
    } else {
        trigger = format(
            "    <TimeTrigger>\n"
            "      <Repetition><Interval>PT%dM</Interval></Repetition>\n"
            "      <StartBoundary>%04d-%02d-%02dT00:00:00</StartBoundary>\n"
            "      <Enabled>true</Enabled>\n"
            "    </TimeTrigger>\n",
            schedule.intervalMinutes, today.year, today.month, today.day);
    }
    return "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n"
           "<Task version=\"1.2\" "
           "xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">\n"
           "  <RegistrationInfo>\n"
           "    <Description>Kestrova: cihazlardan otomatik hareket aktarımı</Description>\n"
           "  </RegistrationInfo>\n"
           "  <Triggers>\n" +
           trigger +
           "  </Triggers>\n"
           "  <Principals>\n"
           "    <Principal id=\"Author\">\n"
           "      <LogonType>InteractiveToken</LogonType>\n"
           "      <RunLevel>LeastPrivilege</RunLevel>\n"
           "    </Principal>\n"
           "  </Principals>\n"
           "  <Settings>\n"
           "    <MultipleInstancesPolicy>IgnoreNew</MultipleInstancesPolicy>\n"
           "    <DisallowStartIfOnBatteries>false</DisallowStartIfOnBatteries>\n"
           "    <StopIfGoingOnBatteries>false</StopIfGoingOnBatteries>\n"
           "    <StartWhenAvailable>true</StartWhenAvailable>\n"
           "    <ExecutionTimeLimit>PT4H</ExecutionTimeLimit>\n"
           "    <Enabled>true</Enabled>\n"
           "  </Settings>\n"
           "  <Actions Context=\"Author\">\n"
           "    <Exec>\n"
           "      <Command>" +
           xmlEscaped(command) +
           "</Command>\n"
           "      <Arguments>" +
           xmlEscaped(arguments) +
           "</Arguments>\n"
           "      <WorkingDirectory>" +
           xmlEscaped(workingFolder) +
           "</WorkingDirectory>\n"
           "    </Exec>\n"
           "  </Actions>\n"
           "</Task>\n";
}

std::optional<TransferSchedule> scheduleOfTaskXml(const std::string& xml) {
    TransferSchedule schedule;
    schedule.enabled = true;
    std::smatch match;
    if (xml.find("<CalendarTrigger") != std::string::npos &&
        std::regex_search(xml, match, std::regex("<StartBoundary>[0-9-]+T([0-9]{2}):([0-9]{2})"))) {
        schedule.daily = true;
        schedule.hour = std::stoi(match[1]);
        schedule.minute = std::stoi(match[2]);
    } else if (std::regex_search(
                   xml, match, std::regex("<Interval>PT(?:([0-9]+)H)?(?:([0-9]+)M)?</Interval>")) &&
               (match[1].matched || match[2].matched)) {
        schedule.daily = false;
        schedule.intervalMinutes = (match[1].matched ? std::stoi(match[1]) * 60 : 0) +
                                   (match[2].matched ? std::stoi(match[2]) : 0);
    } else {
        return std::nullopt;
    }
    schedule.backups = std::regex_search(xml, std::regex("<Arguments>[^<]*--backups"));
    return schedule;
}

std::string crontabLine(const TransferSchedule& schedule, const std::string& command,
                        const std::string& arguments) {
    std::string when;
    if (schedule.daily)
        when = format("%d %d * * *", schedule.minute, schedule.hour);
    else if (schedule.intervalMinutes < 60)
        when = format("*/%d * * * *", schedule.intervalMinutes);
    else
        when = format("0 */%d * * *", schedule.intervalMinutes / 60);
    return when + " \"" + command + "\" " + arguments;
}

#ifndef _WIN32
void registerScheduledTask(const std::string&, const std::string&) {
    throw Error(
        "Görev Zamanlayıcı yalnızca Windows'ta var; bunun yerine crontab satırını kullanın");
}
void removeScheduledTask(const std::string&) {}
std::optional<std::string> readScheduledTask(const std::string&) {
    return std::nullopt;
}
#endif

}  // namespace kestrova
