/*
 * Converts between civil dates and a day count whose zero is 30 December 1899, and reads the local
 * clock. Both directions reckon in years that start on 1 March, so that the leap day comes last,
 * and in eras of 400 years, which hold 146097 days each.
 */
#include "support/Clock.h"

#include <ctime>

namespace kestrova {
namespace {

// Days from 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
std::int64_t daysFromCivil(std::int64_t y, std::int64_t m, std::int64_t d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    // With March as month 0 no leap test is needed: 1 March gives 0, 1 April 31, 1 January 306.
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

constexpr std::int64_t kDay0 = -25569;  // 1899-12-30 counted from 1970-01-01

}  // namespace

LocalDateTime localNow(std::int64_t offsetSeconds) {
    const std::time_t now = std::time(nullptr) + static_cast<std::time_t>(offsetSeconds);
    std::tm parts{};
#ifdef _WIN32
    localtime_s(&parts, &now);
#else
    localtime_r(&now, &parts);
#endif
    return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour,
            parts.tm_min,         parts.tm_sec,     parts.tm_wday};
}

std::int64_t dayNumber(int year, int month, int day) {
    // Month first to its first day, then the day counted on from there.
    return daysFromCivil(year, month, 1) + (day - 1) - kDay0;
}

void dateOfDay(std::int64_t dayNumber, int& year, int& month, int& day) {
    std::int64_t z = dayNumber + kDay0 + 719468;
    // Integer division truncates towards zero, so a negative z is moved down first to get the
    // floor: z = -1 gives era -1 and doe 146096.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(yoe + era * 400 + (month <= 2));
}

int daysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0)) return 29;
    // A month outside 1 to 12 gives 31 without reading the table.
    return month >= 1 && month <= 12 ? kDays[month - 1] : 31;
}

}  // namespace kestrova
