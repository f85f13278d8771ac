#pragma once
// One line of the attendance output: "%3.3d,%6.6d,%s,%4.4d/%2.2d/%2.2d,%2.2d:%2.2d:00,%1.1d" of
// device number, person, direction text, year, month, day, hour, minute and verification code.

#include <cstdint>
#include <string>
#include <string_view>

namespace kestrova {

struct TransferLineFields {
    std::int32_t cihazNo = 0;
    std::int32_t person = 0;
    std::string_view direction;  // EntryText or ExitText, as it is written
    std::int32_t year = 0, month = 0, day = 0, hour = 0, minute = 0;
    std::int32_t verifyCode = 0;
};

// The most bytes a line takes besides its direction text: each of the eight numbers takes at
// most 11 characters.
inline constexpr std::size_t kLineRoomBesidesDirection = 112;

// Writes the line, without a line break, at `p`, which has room for kLineRoomBesidesDirection
// bytes and the direction text; returns its end.
char* putTransferLine(char* p, const TransferLineFields& fields);

// Appends the line, without a line break, to `out`. Exactly what the printf format gives, for
// every value (negative ones and those wider than their minimum too), but without its cost.
void appendTransferLine(std::string& out, const TransferLineFields& fields);

std::string formatTransferLine(const TransferLineFields& fields);

}  // namespace kestrova
