#include "transfer/TransferLine.h"

#include <array>
#include <cstring>

namespace kestrova {
namespace {

// "00" to "99", two digits a division.
constexpr auto kDigitPairs = [] {
    std::array<char, 200> pairs{};
    for (int i = 0; i < 100; ++i) {
        pairs[static_cast<std::size_t>(2 * i)] = static_cast<char>('0' + i / 10);
        pairs[static_cast<std::size_t>(2 * i + 1)] = static_cast<char>('0' + i % 10);
    }
    return pairs;
}();

// printf's "%N.Nd" at `p`: a minus sign for negative values, then at least N digits. Returns the
// end. Lines are made a million at a time: a buffer, not a character at a time.
char* putPadded(char* p, std::int32_t value, int minDigits) {
    std::uint32_t v = static_cast<std::uint32_t>(value);
    if (value < 0) {
        *p++ = '-';
        v = 0u - v;
    }
    char digits[12];
    int at = 12;
    while (v >= 100) {
        const std::uint32_t pair = v % 100;
        v /= 100;
        at -= 2;
        std::memcpy(digits + at, kDigitPairs.data() + 2 * pair, 2);
    }
    if (v >= 10) {
        at -= 2;
        std::memcpy(digits + at, kDigitPairs.data() + 2 * v, 2);
    } else {
        digits[--at] = static_cast<char>('0' + v);
    }
    const int length = 12 - at;
    for (int i = length; i < minDigits; ++i) *p++ = '0';
    std::memcpy(p, digits + at, static_cast<std::size_t>(length));
    return p + length;
}

}  // namespace

void appendTransferLine(std::string& out, const TransferLineFields& f) {
    // Each number takes at most 11 characters.
    char head[32];
    char* p = putPadded(head, f.cihazNo, 3);
    *p++ = ',';
    p = putPadded(p, f.person, 6);
    *p++ = ',';
    out.append(head, static_cast<std::size_t>(p - head));
    out += f.direction;
    char tail[96];
    p = tail;
    *p++ = ',';
    p = putPadded(p, f.year, 4);
    *p++ = '/';
    p = putPadded(p, f.month, 2);
    *p++ = '/';
    p = putPadded(p, f.day, 2);
    *p++ = ',';
    p = putPadded(p, f.hour, 2);
    *p++ = ':';
    p = putPadded(p, f.minute, 2);
    for (const char c : {':', '0', '0', ','}) *p++ = c;
    p = putPadded(p, f.verifyCode, 1);
    out.append(tail, static_cast<std::size_t>(p - tail));
}

std::string formatTransferLine(const TransferLineFields& fields) {
    std::string out;
    appendTransferLine(out, fields);
    return out;
}

}  // namespace kestrova
