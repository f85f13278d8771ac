/*
 * Turns typed text into the 32-bit value of a whole-number cell: the text must be digits with an
 * optional minus, then fit the column's range, and only then is it converted; otherwise an Error
 * is thrown.
 */
#include "data/TypedNumber.h"

#include "support/Error.h"
#include "support/Text.h"

namespace kestrova {

std::int32_t typedNumber(std::string_view text, const ColumnDef& column, std::string_view caption,
                         bool shown) {
    const std::string what = shown ? std::string(text) + " sayısı" : "Yazılan sayı";
    const bool small = column.kind == ColumnKind::SmallInteger;
    const bool card = column.kind == ColumnKind::Unsigned32;
    const std::int64_t largest = card ? 4294967295LL : small ? 32767 : 2147483647;
    const std::int64_t smallest = card ? 0 : small ? -32768 : -2147483648LL;
    const bool negative = !text.empty() && text.front() == '-';
    const std::string_view digits = negative ? text.substr(1) : text;
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos)
        throw Error((shown ? "'" + std::string(text) + "'" : std::string("Yazılan değer")) +
                    " bir sayı değil ('" + std::string(caption) + "')");
    // Compared as digits, so that a number of any length is judged, never cut.
    const std::string_view significant =
        digits.substr(std::min(digits.find_first_not_of('0'), digits.size()));
    // A small-integer column takes -32768 (limit 32768) but not 32768 (limit 32767).
    const std::string limit = std::to_string(negative ? -smallest : largest);
    // At equal length, text order is number order: 40000 against 32767 fails at the first digit.
    // Zero is empty here and fits, even as -0.
    const bool fits = (significant.size() < limit.size() ||
                       (significant.size() == limit.size() && significant <= limit)) &&
                      !(negative && card && !significant.empty());
    if (!fits)
        throw Error(what + " '" + std::string(caption) + "' için çok " +
                    (negative ? "küçük: en küçük sayı " + std::to_string(smallest)
                              : "büyük: en büyük sayı " + std::to_string(largest)) +
                    ". Sayı kaydedilmedi.");
    // Returns the same 32 bits, so 4294967295 comes back as -1; zeros alone leave an empty text,
    // on which stoull would throw.
    if (card)
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(
            std::stoull(std::string(significant.empty() ? std::string_view("0") : significant))));
    return static_cast<std::int32_t>(*parseInteger(text));
}

}  // namespace kestrova
