#pragma once
// Civil dates and the PC's local clock.

#include <cstdint>

namespace kestrova {

struct LocalDateTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    int dayOfWeek = 0;  // 0 Sunday to 6 Saturday
};

// The PC's local date and time now, shifted by `offsetSeconds`.
LocalDateTime localNow(std::int64_t offsetSeconds = 0);

// Whole days since 30 December 1899 (day 0) for a date; any day of any month is counted on
// (30 February is 1 or 2 March).
std::int64_t dayNumber(int year, int month, int day);

// The date of a day number.
void dateOfDay(std::int64_t dayNumber, int& year, int& month, int& day);

// Days in a month (1 to 12) of a year.
int daysInMonth(int year, int month);

}  // namespace kestrova
