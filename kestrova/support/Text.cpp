/*
 * Stateless helpers that trim, parse, compare and build text. Both trims return views into the
 * caller's characters, so a result lasts only as long as those do.
 */
#include "support/Text.h"

#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <vector>

namespace kestrova {

std::string_view trimSpaces(std::string_view text) {
    const auto first = text.find_first_not_of(' ');
    // Nothing but spaces, or empty: substr would throw on npos.
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

std::string_view trimBlanks(std::string_view text) {
    constexpr std::string_view kBlanks = " \t\r\n";
    const auto first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(kBlanks);
    return text.substr(first, last - first + 1);
}

std::optional<std::int32_t> parseInteger(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    // from_chars takes a minus sign but no plus, so the plus is skipped by hand.
    if (i < text.size() && text[i] == '+') {
        ++i;
        if (i < text.size() && text[i] == '-') return std::nullopt;  // "+-5" is no number
    }
    const char* begin = text.data() + i;
    const char* end = text.data() + text.size();
    std::int32_t value = 0;
    const auto [ptr, error] = std::from_chars(begin, end, value);
    // "12x" stops at the x, short of the end; "2147483648" is out of range; an empty text holds no
    // digits.
    if (error != std::errc() || ptr != end) return std::nullopt;
    return value;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

std::string format(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    // Measuring uses up a va_list, so it runs on a copy and args stays fresh for the writing pass.
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    std::string out(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
    // The extra byte is the string's own terminator, where vsnprintf puts its zero.
    if (length > 0) std::vsnprintf(out.data(), out.size() + 1, fmt, args);
    va_end(args);
    return out;
}

std::string withThousands(std::int64_t value) {
    const std::string digits = std::to_string(value < 0 ? -value : value);
    std::string out = value < 0 ? "-" : "";
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // Counts the digits still to come: "1234567" gets dots at i = 1 (6 left) and i = 4 (3
        // left).
        if (i > 0 && (digits.size() - i) % 3 == 0) out += '.';
        out += digits[i];
    }
    return out;
}

}  // namespace kestrova
