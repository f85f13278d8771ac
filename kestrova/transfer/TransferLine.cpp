#include "transfer/TransferLine.h"

#include <array>
#include <cstring>

namespace kestrova {
namespace {

// "00" to "99": two digits a division.
constexpr auto kDigitPairs = [] {
    std::array<char, 200> pairs{};
    for (int i = 0; i < 100; ++i) {
        pairs[static_cast<std::size_t>(2 * i)] = static_cast<char>('0' + i / 10);
        pairs[static_cast<std::size_t>(2 * i + 1)] = static_cast<char>('0' + i % 10);
    }
    return pairs;
}();

// printf's "%N.Nd" at `p` for any value: a minus sign for negative values, then at least N
// digits. Returns the end.
char* putPaddedAnyValue(char* p, std::int32_t value, int minDigits) {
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

constexpr std::uint32_t powerOfTen(int n) {
    std::uint32_t v = 1;
    for (int i = 0; i < n; ++i) v *= 10;
    return v;
}

// The same for a width known here. Lines are made a million at a time: the common value, one
// that fills its width exactly, is written two digits at a time from the end, unrolled.
template <int Width>
inline char* putPadded(char* p, std::int32_t value) {
    if (value < 0 || static_cast<std::uint32_t>(value) >= powerOfTen(Width))
        return putPaddedAnyValue(p, value, Width);
    std::uint32_t v = static_cast<std::uint32_t>(value);
    char* q = p + Width;
    for (int i = 0; i < Width / 2; ++i) {
        q -= 2;
        std::memcpy(q, kDigitPairs.data() + 2 * (v % 100), 2);
        v /= 100;
    }
    if constexpr (Width % 2 == 1) *p = static_cast<char>('0' + v);
    return p + Width;
}

}  // namespace

char* putTransferLine(char* p, const TransferLineFields& f) {
    p = putPadded<3>(p, f.cihazNo);
    *p++ = ',';
    p = putPadded<6>(p, f.person);
    *p++ = ',';
    std::memcpy(p, f.direction.data(), f.direction.size());
    p += f.direction.size();
    *p++ = ',';
    p = putPadded<4>(p, f.year);
    *p++ = '/';
    p = putPadded<2>(p, f.month);
    *p++ = '/';
    p = putPadded<2>(p, f.day);
    *p++ = ',';
    p = putPadded<2>(p, f.hour);
    *p++ = ':';
    p = putPadded<2>(p, f.minute);
    std::memcpy(p, ":00,", 4);
    return putPadded<1>(p + 4, f.verifyCode);
}

void appendTransferLine(std::string& out, const TransferLineFields& f) {
    const std::size_t at = out.size();
    out.resize(at + kLineRoomBesidesDirection + f.direction.size());
    const char* end = putTransferLine(out.data() + at, f);
    out.resize(static_cast<std::size_t>(end - out.data()));
}

std::string formatTransferLine(const TransferLineFields& fields) {
    std::string out;
    appendTransferLine(out, fields);
    return out;
}

}  // namespace kestrova
