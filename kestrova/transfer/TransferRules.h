#pragma once
// The rules by which a record of a terminal's log becomes a line: direction and verification
// code by the device's entry/exit mode, the field check, the date range and the progress.

#include <cstdint>
#include <optional>
#include <string>

#include "device/DeviceControl.h"

namespace kestrova {

// A date of a date box.
struct CalendarDate {
    int year = 0, month = 0, day = 0;
};

// The date bounds of a run.
struct DateBounds {
    bool DateFilterOn = false;
    std::int32_t FromDay = 0;
    std::int32_t ToDay = 70000;
};

// From the "Cihazlardan yedekleri al" box and its two date boxes (no value: an empty box, which
// counts as a day far before day 0). Days up to 1000 count as no bound.
DateBounds dateBounds(bool yedekAl, std::optional<CalendarDate> from,
                      std::optional<CalendarDate> to);

// With the backups box ticked and a start day after the end day no record could be transferred:
// the message that refuses the run before any terminal is touched. None for a range that holds
// days (or has an open end).
std::optional<std::string> reversedDateRange(bool yedekAl, std::optional<CalendarDate> from,
                                             std::optional<CalendarDate> to);

// True when the day of the date lies between fromDay and toDay, both included. A day beyond the
// end of its month (30 February) counts as the last day of that month.
bool IsInDateRange(int year, int month, int day, std::int32_t fromDay, std::int32_t toDay);

// Entry/exit mode of a device (GCTip): 0 the record tells, 1 every record an entry, 2 an exit.
struct Direction {
    bool exit = false;
    std::int32_t verifyCode = 0;  // as written into the line
};
Direction directionOf(std::int32_t gcTip, std::int32_t verifyCode);

// Year 1951-2099, month 1-12, day 1-31, hour 0-24, minute and second 0-59.
bool passesFieldCheck(const LogRecord& record);

// How the records of one device become lines.
struct LineRules {
    std::int32_t CihazNo = 0;
    std::int32_t GCTip = 0;
    std::string entryText, exitText;  // Windows-1254, as written
    DateBounds bounds;
};

// The most bytes a record's line and its CR LF take under `rules`.
std::size_t lineRoom(const LineRules& rules);
// Writes the record's line and its CR LF at `p`, which has lineRoom(rules) bytes of room, and
// returns its end; nullptr for a record that is skipped (the field check, or outside the date
// range when the date filter is on).
char* putRecordLine(const LineRules& rules, const LogRecord& record, char* p);
// The same appended to `out`; false, leaving `out` as it was, for a record that is skipped.
bool appendRecordLine(const LineRules& rules, const LogRecord& record, std::string& out);

// written / total × 100, rounded to the nearest whole number, halves to the even neighbour.
std::int32_t progressPercent(std::int64_t written, std::int64_t total);

}  // namespace kestrova
