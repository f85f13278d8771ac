/*
 * Decides which records of a terminal's log become lines, and writes those lines with their CR LF.
 * The two date boxes are first reduced to day numbers, from which a reversed range can also be
 * refused. Each record then passes the field check, the date filter and the direction rule, in
 * that order. Nothing is kept between calls: the settings arrive in LineRules.
 */
#include "transfer/TransferRules.h"

#include <algorithm>
#include <cstdio>

#include "support/Clock.h"
#include "transfer/TransferLine.h"

namespace kestrova {
namespace {

constexpr std::int32_t kNoBoundLimit = 1000;
constexpr std::int32_t kEmptyBoxDay = -693594;  // 1 January of year 1: far before day 0

std::int32_t dayOfBox(std::optional<CalendarDate> date) {
    if (!date) return kEmptyBoxDay;
    return static_cast<std::int32_t>(dayNumber(date->year, date->month, date->day));
}

}  // namespace

DateBounds dateBounds(bool yedekAl, std::optional<CalendarDate> from,
                      std::optional<CalendarDate> to) {
    DateBounds bounds;
    if (!yedekAl) return bounds;
    bounds.FromDay = dayOfBox(from);
    bounds.ToDay = dayOfBox(to);
    // Decided before the open ends are replaced below: the 70000 put in for an empty end box would
    // otherwise switch the filter on by itself. With only a start day of 45000 the filter is on
    // and the range becomes 45000 to 70000.
    bounds.DateFilterOn = bounds.FromDay > kNoBoundLimit || bounds.ToDay > kNoBoundLimit;
    if (bounds.FromDay < kNoBoundLimit) bounds.FromDay = 0;
    if (bounds.ToDay < kNoBoundLimit) bounds.ToDay = 70000;
    return bounds;
}

std::optional<std::string> reversedDateRange(bool yedekAl, std::optional<CalendarDate> from,
                                             std::optional<CalendarDate> to) {
    const DateBounds bounds = dateBounds(yedekAl, from, to);
    if (!bounds.DateFilterOn || bounds.FromDay <= bounds.ToDay) return std::nullopt;
    const auto shown = [](const CalendarDate& d) {
        char text[16];
        std::snprintf(text, sizeof text, "%02d.%02d.%04d", d.day, d.month, d.year);
        return std::string(text);
    };
    return "Tarih aralığı ters: \"Tarihinden\" (" + shown(*from) + ") \"Tarihine\" (" + shown(*to) +
           ") tarihinden sonra. Aktarım başlatılmadı; tarihleri düzeltip yeniden deneyin.";
}

bool IsInDateRange(int year, int month, int day, std::int32_t fromDay, std::int32_t toDay) {
    // The field check lets day 31 through for every month, so the day is cut to the month's length
    // first: 30 February 2023 is compared as 28 February.
    const std::int64_t n = dayNumber(year, month, std::min(day, daysInMonth(year, month)));
    return n >= fromDay && n <= toDay;
}

Direction directionOf(std::int32_t gcTip, std::int32_t verifyCode) {
    switch (gcTip) {
        case 0: {
            // 1281 is 5 × 256 + 1: the second byte is 5, so the record is an exit, and the line
            // gets code 1.
            const std::int32_t secondByte = (verifyCode / 256) % 256;
            return {secondByte == 5 || secondByte == 7, verifyCode % 256};
        }
        case 2:
            return {true, verifyCode};
        default:
            return {false, verifyCode};
    }
}

bool passesFieldCheck(const LogRecord& r) {
    return r.year >= 1951 && r.year <= 2099 && r.month >= 1 && r.month <= 12 && r.day >= 1 &&
           r.day <= 31 && r.hour >= 0 && r.hour <= 24 && r.minute >= 0 && r.minute <= 59 &&
           r.second >= 0 && r.second <= 59;
}

std::int32_t progressPercent(std::int64_t written, std::int64_t total) {
    if (total < 1) total = 1;
    const std::int64_t scaled = written * 100;
    // Done in whole numbers: 1 of 200 is 0.5 and stays 0, while 3 of 200 is 1.5 and becomes 2.
    std::int64_t q = scaled / total;
    const std::int64_t twiceRest = 2 * (scaled % total);
    if (twiceRest > total || (twiceRest == total && q % 2 != 0)) ++q;
    return static_cast<std::int32_t>(std::min<std::int64_t>(q, INT32_MAX));
}

std::size_t lineRoom(const LineRules& rules) {
    return kLineRoomBesidesDirection + std::max(rules.entryText.size(), rules.exitText.size()) + 2;
}

char* putRecordLine(const LineRules& rules, const LogRecord& record, char* p) {
    // Must come before the date range, which looks up the length of the month and so needs a month
    // from 1 to 12.
    if (!passesFieldCheck(record)) return nullptr;
    if (rules.bounds.DateFilterOn && !IsInDateRange(record.year, record.month, record.day,
                                                    rules.bounds.FromDay, rules.bounds.ToDay))
        return nullptr;
    const Direction direction = directionOf(rules.GCTip, record.verifyCode);
    p = putTransferLine(
        p,
        {rules.CihazNo, record.person, direction.exit ? rules.exitText : rules.entryText,
         record.year, record.month, record.day, record.hour, record.minute, direction.verifyCode});
    *p++ = '\r';
    *p++ = '\n';
    return p;
}

bool appendRecordLine(const LineRules& rules, const LogRecord& record, std::string& out) {
    const std::size_t at = out.size();
    // Makes room for the longest line, then cuts off what was not used; data() is read after this
    // resize because growing may move the buffer.
    out.resize(at + lineRoom(rules));
    const char* end = putRecordLine(rules, record, out.data() + at);
    out.resize(end ? static_cast<std::size_t>(end - out.data()) : at);
    return end != nullptr;
}

}  // namespace kestrova
