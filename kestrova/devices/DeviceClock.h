#pragma once
// The terminal's clock beside the PC's clock: reading it, setting it from the PC, and the texts
// that show both.

#include <string>

#include "device/DeviceControl.h"
#include "support/Clock.h"

namespace kestrova {

// Day names of the terminal's day-of-week value, 1 Monday to 7 Sunday; "" for any other value.
std::string terminalDayName(int dayOfWeek);
// Day names of the PC clock, 1 Sunday to 7 Saturday; "" for any other value.
std::string pcDayName(int dayOfWeek);

// "%2.2d.%2.2d.%4.4d  %s %2.2d:%2.2d": day, month, year, day name, hour, minute.
std::string formatTerminalTime(const DeviceTime& time);
// "%2.2d.%2.2d.%4.4d  %s %2.2d:%2.2d:%2.2d" of the PC's local time.
std::string formatPcTime(const LocalDateTime& time);

// The terminal's clock, read while the terminal is locked (and always released).
DeviceTime readDeviceClock(DeviceControl& cc, std::int32_t m);
// Sets the terminal's clock from the PC's, then reads it back.
DeviceTime setDeviceClockFromPc(DeviceControl& cc, std::int32_t m);

inline constexpr const char* kTarihSaatGuncellendi = "Tarih / Saat Güncellendi.";

}  // namespace kestrova
