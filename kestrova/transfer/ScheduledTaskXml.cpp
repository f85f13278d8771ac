/*
 * Turns a task definition into the XML that the Task Scheduler registers, and reads the schedule,
 * command, arguments and logon kind back out of such XML. registerScheduledTask takes its text
 * from scheduledTaskXml; taskOfXml works with pattern searches rather than an XML parser, so the
 * tags written and the tags searched for must change together. The task's name is derived from the
 * program folder, so the same folder leads to the same task again. Outside Windows the calls that
 * need the Scheduler either throw or act as if no task existed.
 */
#include <cstdint>
#include <regex>

#include "support/Error.h"
#include "support/Text.h"
#include "transfer/ScheduledTask.h"

namespace kestrova {
namespace {

// Each character is looked at once, so the ampersands put in are not escaped again: a&b<c becomes
// a&amp;b&lt;c.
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

std::string xmlUnescaped(std::string text) {
    // &amp; must come last: &amp;lt; then ends as &lt;, whereas decoding it first would go on to
    // give a bare <.
    static const std::pair<const char*, const char*> kEntities[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
    for (const auto& [entity, plain] : kEntities)
        for (std::size_t at = text.find(entity); at != std::string::npos;
             at = text.find(entity, at + 1))
            text.replace(at, std::string_view(entity).size(), plain);
    return text;
}

// The text of the first <tag>...</tag>, unescaped; empty when there is none.
std::string element(const std::string& xml, const std::string& tag) {
    std::smatch match;
    // The text ends at the next <, which xmlEscaped keeps out of the values written here. A tag
    // with attributes does not match.
    if (!std::regex_search(xml, match, std::regex("<" + tag + ">([^<]*)</" + tag + ">"))) return {};
    return xmlUnescaped(match[1]);
}

}  // namespace

std::string scheduledTaskName(const ProgramContext& context) {
    std::string folder = context.ProgramFolder;
    while (folder.size() > 1 && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
    // FNV-1a over the path with one separator and ASCII letters in one case.
    std::uint32_t hash = 2166136261u;
    for (char c : folder) {
        if (c == '/') c = '\\';
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        // The cast keeps bytes above 127 from being sign-extended, and the product wraps at 32
        // bits. A change to this hash gives another name, under which a task already registered is
        // not found.
        hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    }
    return std::string(kEarlierScheduledTaskName) + " " +
           format("%08x", static_cast<unsigned>(hash));
}

std::string scheduledTaskXml(const TaskDefinition& task) {
    const TransferSchedule& schedule = task.schedule;
    std::string trigger;
    if (schedule.daily) {
        trigger = format(
            "    <CalendarTrigger>\n"
            "      <StartBoundary>%sT%02d:%02d:00</StartBoundary>\n"
            "      <Enabled>true</Enabled>\n"
            "      <ScheduleByDay><DaysInterval>1</DaysInterval></ScheduleByDay>\n"
            "    </CalendarTrigger>\n",
            task.startDate.c_str(), schedule.hour, schedule.minute);
    } else {
        // An interval of 90 is written PT90M and counted from midnight: 00:00, 01:30, 03:00. No
        // Duration is given, so it repeats without end.
        trigger = format(
            "    <TimeTrigger>\n"
            "      <Repetition><Interval>PT%dM</Interval></Repetition>\n"
            "      <StartBoundary>%sT00:00:00</StartBoundary>\n"
            "      <Enabled>true</Enabled>\n"
            "    </TimeTrigger>\n",
            schedule.intervalMinutes, task.startDate.c_str());
    }
    const bool password = task.logon == TaskLogon::Password;
    // Declared UTF-16 because registerScheduledTask widens the text before handing it over. The
    // trigger is already markup and goes in unescaped. The Principal's id and the Actions' Context
    // must be the same word. IgnoreNew drops a start while the last run is still going, and PT4H
    // ends a run after four hours.
    return "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n"
           "<Task version=\"1.2\" "
           "xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">\n"
           "  <RegistrationInfo>\n"
           "    <Description>Kestrova: " +
           xmlEscaped(task.workingFolder) +
           " klasörü için cihazlardan otomatik hareket aktarımı</Description>\n"
           "  </RegistrationInfo>\n"
           "  <Triggers>\n" +
           trigger +
           "  </Triggers>\n"
           "  <Principals>\n"
           "    <Principal id=\"Author\">\n" +
           (password ? "      <UserId>" + xmlEscaped(task.userId) + "</UserId>\n" : "") +
           "      <LogonType>" + (password ? "Password" : "InteractiveToken") +
           "</LogonType>\n"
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
           xmlEscaped(task.command) +
           "</Command>\n"
           "      <Arguments>" +
           xmlEscaped(task.arguments) +
           "</Arguments>\n"
           "      <WorkingDirectory>" +
           xmlEscaped(task.workingFolder) +
           "</WorkingDirectory>\n"
           "    </Exec>\n"
           "  </Actions>\n"
           "</Task>\n";
}

std::optional<TaskOfXml> taskOfXml(const std::string& xml) {
    TaskOfXml task;
    task.schedule.enabled = true;
    std::smatch match;
    // T06:05 gives hour 6 and minute 5. A calendar trigger without a readable time falls through
    // to the interval test.
    if (xml.find("<CalendarTrigger") != std::string::npos &&
        std::regex_search(xml, match, std::regex("<StartBoundary>[0-9-]+T([0-9]{2}):([0-9]{2})"))) {
        task.schedule.daily = true;
        task.schedule.hour = std::stoi(match[1]);
        task.schedule.minute = std::stoi(match[2]);
    } else if (std::regex_search(
                   xml, match, std::regex("<Interval>PT(?:([0-9]+)H)?(?:([0-9]+)M)?</Interval>")) &&
               (match[1].matched || match[2].matched)) {
        task.schedule.daily = false;
        // PT1H30M gives 60 + 30 = 90, and PT90M gives 90 as well; a bare PT fails the matched test
        // above.
        task.schedule.intervalMinutes = (match[1].matched ? std::stoi(match[1]) * 60 : 0) +
                                        (match[2].matched ? std::stoi(match[2]) : 0);
    } else {
        return std::nullopt;
    }
    task.command = element(xml, "Command");
    task.arguments = element(xml, "Arguments");
    // A missing LogonType reads as empty and so as no password logon.
    task.passwordLogon = element(xml, "LogonType") == "Password";
    return task;
}

#ifndef _WIN32
void registerScheduledTask(const std::string&, const TaskDefinition&, const SecretText&) {
    throw Error("Görev Zamanlayıcı yalnızca Windows'ta var");
}
// No task can exist here, so removing one has nothing to do and is no error.
void removeScheduledTask(const std::string&) {}
std::optional<std::string> readScheduledTask(const std::string&) {
    return std::nullopt;
}
std::string currentAccount() {
    throw Error("Görev Zamanlayıcı yalnızca Windows'ta var");
}
#endif

}  // namespace kestrova
