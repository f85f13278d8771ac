#include "transfer/TransferLine.h"

namespace kestrova {
namespace {

// printf's "%N.Nd" at `p`: a minus sign for negative values, then at least N digits. Returns the
// end. Lines are made a million at a time: a buffer, not a character at a time.
char* putPadded(char* p, std::int32_t value, int minDigits) {
    std::int64_t v = value;
    if (v < 0) {
        *p++ = '-';
        v = -v;
    }
    char digits[12];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v > 0);
    for (int i = n; i < minDigits; ++i) *p++ = '0';
    while (n > 0) *p++ = digits[--n];
    return p;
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
