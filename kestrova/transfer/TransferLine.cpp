#include "transfer/TransferLine.h"

namespace kestrova {
namespace {

// printf's "%N.Nd": a minus sign for negative values, then at least N digits.
void appendPadded(std::string& out, std::int32_t value, int minDigits) {
    std::int64_t v = value;
    if (v < 0) {
        out += '-';
        v = -v;
    }
    char digits[12];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v > 0);
    for (int i = n; i < minDigits; ++i) out += '0';
    while (n > 0) out += digits[--n];
}

}  // namespace

void appendTransferLine(std::string& out, const TransferLineFields& f) {
    appendPadded(out, f.cihazNo, 3);
    out += ',';
    appendPadded(out, f.person, 6);
    out += ',';
    out += f.direction;
    out += ',';
    appendPadded(out, f.year, 4);
    out += '/';
    appendPadded(out, f.month, 2);
    out += '/';
    appendPadded(out, f.day, 2);
    out += ',';
    appendPadded(out, f.hour, 2);
    out += ':';
    appendPadded(out, f.minute, 2);
    out += ":00,";
    appendPadded(out, f.verifyCode, 1);
}

std::string formatTransferLine(const TransferLineFields& fields) {
    std::string out;
    appendTransferLine(out, fields);
    return out;
}

}  // namespace kestrova
