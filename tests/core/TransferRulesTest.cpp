/*
 * Pins the pure rules of a transfer: the text of an output line, day numbers, direction and code,
 * date filtering and progress. Each test calls the functions with literal values and needs no
 * device or folder. The day number links several of them, as dateBounds yields limits in it and
 * IsInDateRange compares against such limits.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>

#include "support/Clock.h"
#include "transfer/TransferLine.h"
#include "transfer/TransferRules.h"

namespace kestrova {
namespace {

TEST(TransferLine, MatchesThePrintfFormatForEveryKindOfValue) {
    const std::vector<TransferLineFields> cases = {
        {7, 1234, "1", 2024, 3, 5, 8, 7, 1},
        {0, 0, "", 0, 0, 0, 0, 0, 0},
        {1234, 1234567, "ÇIKIŞ", 12345, 123, 45, 24, 59, 255},
        {-5, -16, "0", -2024, -3, -1, -8, -7, -3},
        {INT_MIN, INT_MAX, "x", INT_MIN, INT_MAX, 9, 10, 99, INT_MIN},
        // The widest values that fill their widths, and the first that do not.
        {999, 999999, "G", 9999, 99, 99, 99, 99, 9},
        {1000, 1000000, "G", 10000, 100, 100, 100, 100, 10},
        // A direction text longer than any the settings keep.
        {7, 1234, "Giriş Çıkış Giriş Çıkış Giriş Çıkış Giriş Çıkış Giriş", 2024, 3, 5, 8, 7, 1},
    };
    for (const auto& f : cases) {
        char expected[256];
        // The precision sets a minimum count of digits and leaves out the sign, so -5 becomes -005
        // under %3.3d, while 1000 keeps its four digits.
        std::snprintf(expected, sizeof expected,
                      "%3.3d,%6.6d,%s,%4.4d/%2.2d/%2.2d,%2.2d:%2.2d:00,%1.1d", f.cihazNo, f.person,
                      std::string(f.direction).c_str(), f.year, f.month, f.day, f.hour, f.minute,
                      f.verifyCode);
        EXPECT_EQ(formatTransferLine(f), expected);
    }
    EXPECT_EQ(formatTransferLine({7, 1234, "1", 2024, 3, 5, 8, 7, 1}),
              "007,001234,1,2024/03/05,08:07:00,1");
}

TEST(TransferRules, DayNumbersCountFromTheEndOf1899) {
    // Day 0 is 30 December 1899, so 1 January 1900 is day 2.
    EXPECT_EQ(dayNumber(1899, 12, 30), 0);
    EXPECT_EQ(dayNumber(1951, 1, 1), 18629);
    EXPECT_EQ(dayNumber(2099, 12, 31), 73050);
    EXPECT_EQ(dayNumber(1902, 9, 26), 1000);
    EXPECT_EQ(dayNumber(2091, 8, 25), 70000);
    int y, m, d;
    dateOfDay(70000, y, m, d);
    EXPECT_EQ(y * 10000 + m * 100 + d, 20910825);
}

TEST(TransferRules, DirectionAndCodeByEntryExitMode) {
    struct Case {
        std::int32_t gcTip, code;
        bool exit;
        std::int32_t written;
    };
    // In mode 0 the written code equals the remainder of a division by 256 that keeps the sign:
    // 1281 is 5 * 256 + 1 and gives 1, while -1281 gives -1, where masking the low byte would give
    // 255. In the other modes tried the code stays whole, and the exit flag follows the mode.
    for (const Case& c : std::vector<Case>{{0, 1281, true, 1},
                                           {0, 1793, true, 1},
                                           {0, 1537, false, 1},
                                           {0, 1, false, 1},
                                           {0, -1281, false, -1},
                                           {1, 1281, false, 1281},
                                           {2, 1281, true, 1281},
                                           {5, 1281, false, 1281}}) {
        const Direction d = directionOf(c.gcTip, c.code);
        EXPECT_EQ(d.exit, c.exit) << c.gcTip << " " << c.code;
        EXPECT_EQ(d.verifyCode, c.written) << c.gcTip << " " << c.code;
    }
}

TEST(TransferRules, DateBoundsFromTheBoxes) {
    const auto off = dateBounds(false, CalendarDate{2024, 3, 1}, std::nullopt);
    EXPECT_FALSE(off.DateFilterOn);
    const auto empty = dateBounds(true, std::nullopt, std::nullopt);
    EXPECT_FALSE(empty.DateFilterOn);
    const auto from = dateBounds(true, CalendarDate{2024, 3, 1}, std::nullopt);
    EXPECT_TRUE(from.DateFilterOn);
    EXPECT_EQ(from.FromDay, dayNumber(2024, 3, 1));
    // With no end date the upper bound is day 70000, 25 August 2091.
    EXPECT_EQ(from.ToDay, 70000);
    // 1 January 1900 is day 2 and comes back as 0; 26 September 1902 is exactly day 1000, the last
    // day that leaves the filter off.
    const auto early = dateBounds(true, CalendarDate{1900, 1, 1}, CalendarDate{1902, 9, 26});
    EXPECT_FALSE(early.DateFilterOn);  // days up to 1000 are no bound
    EXPECT_EQ(early.FromDay, 0);
    EXPECT_EQ(early.ToDay, 1000);
}

TEST(TransferRules, DateRangeIncludesBothEndsAndPlacesDaysBeyondTheMonth) {
    const std::int32_t feb29 = static_cast<std::int32_t>(dayNumber(2024, 2, 29));
    EXPECT_TRUE(IsInDateRange(2024, 2, 29, feb29, feb29));
    // 30 February counts as the 29th, the last day of that month, not as 1 March, which the same
    // bounds refuse below.
    EXPECT_TRUE(IsInDateRange(2024, 2, 30, feb29, feb29));
    EXPECT_TRUE(IsInDateRange(2023, 2, 31, feb29 - 366, feb29 - 366));  // 28 Feb 2023
    EXPECT_FALSE(IsInDateRange(2024, 3, 1, feb29, feb29));
    EXPECT_TRUE(IsInDateRange(2024, 4, 31, feb29, 70000));
}

TEST(TransferRules, ProgressRoundsHalvesToEven) {
    // An exact half goes to the even neighbour: 12.5 falls to 12 but 37.5 rises to 38.
    EXPECT_EQ(progressPercent(1, 8), 12);  // 12.5
    EXPECT_EQ(progressPercent(2, 8), 25);
    EXPECT_EQ(progressPercent(3, 8), 38);   // 37.5
    EXPECT_EQ(progressPercent(1, 200), 0);  // 0.5
    EXPECT_EQ(progressPercent(3, 200), 2);  // 1.5
    // The result is not capped at 100, a total of 0 counts as 1, and a value too large for 32 bits
    // stops at INT32_MAX.
    EXPECT_EQ(progressPercent(3, 1), 300);
    EXPECT_EQ(progressPercent(5, 0), 500);
    EXPECT_EQ(progressPercent(2'000'000'000, 1), INT32_MAX);
}

}  // namespace
}  // namespace kestrova
