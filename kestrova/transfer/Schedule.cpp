/*
 * Keeps the unattended-run choice as keys of the Ayarlar section and builds the program path and
 * argument string for the system's scheduler. readSchedule starts from the struct's defaults and
 * takes over a value only when its text passes the checks, so one damaged key does not spoil the
 * others. saveSchedule writes the same keys in the formats that readSchedule parses. Nothing is
 * cached: each call works from the ProgramContext it is given.
 */
#include "transfer/Schedule.h"

#include <cstdio>
#include <cstdlib>

#include "support/Error.h"
#include "support/Files.h"
#include "support/Text.h"

namespace kestrova {
namespace {

constexpr std::string_view kEnabledKey = "OtomatikAktarim";
constexpr std::string_view kKindKey = "OtomatikTur";         // "saat" or "aralik"
constexpr std::string_view kTimeKey = "OtomatikSaat";        // "HH:MM"
constexpr std::string_view kIntervalKey = "OtomatikAralik";  // minutes
constexpr std::string_view kBackupsKey = "OtomatikYedek";    // written by earlier versions

}  // namespace

int nearestScheduleInterval(int minutes) {
    int best = kScheduleIntervals[0];
    // The strict < keeps the earlier entry on a tie, and the table ascends: 90 gives 60, not 120.
    for (const int offered : kScheduleIntervals)
        if (std::abs(offered - minutes) < std::abs(best - minutes)) best = offered;
    return best;
}

TransferSchedule readSchedule(const ProgramContext& context) {
    const SettingsFile& s = context.Settings;
    TransferSchedule schedule;
    schedule.enabled =
        parseInteger(s.readString(kAyarlarSection, kEnabledKey, "0")).value_or(0) != 0;
    schedule.daily = s.readString(kAyarlarSection, kKindKey, "saat") != "aralik";
    int h = 0, m = 0;
    // Hour and minute are taken together or not at all: "25:10" fails the range check and leaves
    // 07:00.
    if (std::sscanf(s.readString(kAyarlarSection, kTimeKey, "07:00").c_str(), "%d:%d", &h, &m) ==
            2 &&
        h >= 0 && h < 24 && m >= 0 && m < 60) {
        schedule.hour = h;
        schedule.minute = m;
    }
    const auto interval = parseInteger(s.readString(kAyarlarSection, kIntervalKey, "60"));
    // Zero, negative or unreadable intervals leave the default of 60; 45 becomes 30.
    if (interval && *interval >= 1) schedule.intervalMinutes = nearestScheduleInterval(*interval);
    return schedule;
}

void saveSchedule(const ProgramContext& context, const TransferSchedule& schedule) {
    KaydetInt(context, kAyarlarSection, kEnabledKey, schedule.enabled ? 1 : 0);
    KaydetSTR(context, kAyarlarSection, kKindKey, schedule.daily ? "saat" : "aralik");
    KaydetSTR(context, kAyarlarSection, kTimeKey,
              format("%02d:%02d", schedule.hour, schedule.minute));
    KaydetInt(context, kAyarlarSection, kIntervalKey, schedule.intervalMinutes);
    if (scheduleSettingsCarryBackups(context)) KaydetInt(context, kAyarlarSection, kBackupsKey, 0);
}

bool scheduleSettingsCarryBackups(const ProgramContext& context) {
    return parseInteger(context.Settings.readString(kAyarlarSection, kBackupsKey, "0"))
               .value_or(0) != 0;
}

std::string scheduledProgramPath() {
#ifdef _WIN32
    return executableFolder() + "kestrova-otomatik.exe";
#else
    return executableFolder() + "kestrova-otomatik";
#endif
}

std::string windowsQuoted(const std::string& argument) {
    std::string out = "\"";
    std::size_t backslashes = 0;
    for (const char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote are doubled, and the quote escaped; others stay single.
        out.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        backslashes = 0;
        out += c;
    }
    out.append(2 * backslashes, '\\');  // before the closing quote
    return out + "\"";
}

std::string scheduledArguments(const ProgramContext& context) {
    std::string folder = context.ProgramFolder;
    // The folder without its separator at the end, except a drive or file-system root.
    while (folder.size() > 1 && (folder.back() == '\\' || folder.back() == '/') &&
           folder[folder.size() - 2] != ':')
        folder.pop_back();
    return "--folder " + windowsQuoted(folder);
}

}  // namespace kestrova
