/*
 * Turns clock values into Turkish day names and date lines, and reads or sets the terminal's clock
 * inside a TerminalLock. One Monday-first table serves both day counts, each with its own offset.
 */
#include "devices/DeviceClock.h"

#include "device/TerminalSession.h"
#include "support/Text.h"

namespace kestrova {
namespace {

constexpr const char* kMondayFirst[] = {"Pazartesi", "Salı",      "Çarşamba", "Perşembe",
                                        "Cuma",      "Cumartesi", "Pazar"};

}  // namespace

std::string terminalDayName(int dayOfWeek) {
    return dayOfWeek >= 1 && dayOfWeek <= 7 ? kMondayFirst[dayOfWeek - 1] : "";
}

std::string pcDayName(int dayOfWeek) {
    if (dayOfWeek == 1) return "Pazar";
    // Sunday is taken above, so the rest shift by two: 2 gives index 0, "Pazartesi".
    return dayOfWeek >= 2 && dayOfWeek <= 7 ? kMondayFirst[dayOfWeek - 2] : "";
}

std::string formatTerminalTime(const DeviceTime& t) {
    return format("%2.2d.%2.2d.%4.4d  %s %2.2d:%2.2d", t.day, t.month, t.year,
                  terminalDayName(t.dayOfWeek).c_str(), t.hour, t.minute);
}

std::string formatPcTime(const LocalDateTime& t) {
    // pcDayName counts from 1, so the field is raised by one: 0 gives "Pazar".
    return format("%2.2d.%2.2d.%4.4d  %s %2.2d:%2.2d:%2.2d", t.day, t.month, t.year,
                  pcDayName(t.dayOfWeek + 1).c_str(), t.hour, t.minute, t.second);
}

DeviceTime readDeviceClock(DeviceControl& cc, std::int32_t m) {
    DeviceTime time;
    TerminalLock lock(cc, m);
    cc.GetDeviceTime(m, time);
    lock.release();
    return time;
}

DeviceTime setDeviceClockFromPc(DeviceControl& cc, std::int32_t m) {
    {
        // The inner block ends this lock before readDeviceClock takes its own.
        TerminalLock lock(cc, m);
        cc.SetDeviceTime(m);
        lock.release();
    }
    return readDeviceClock(cc, m);
}

}  // namespace kestrova
