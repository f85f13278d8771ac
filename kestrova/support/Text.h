#pragma once
// Small text helpers shared by the file formats.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrova {

// Removes leading and trailing spaces (only the space character, as the settings rules say).
std::string_view trimSpaces(std::string_view text);

// Removes leading and trailing blanks: space, TAB, CR, LF.
std::string_view trimBlanks(std::string_view text);

// A decimal 32-bit integer: blanks before it skipped, an optional sign, digits and nothing
// after them. No value when the text is not such an integer or lies outside 32 bits.
std::optional<std::int32_t> parseInteger(std::string_view text);

// Letter case ignored with ASCII rules only (a Turkish locale would not pair i and I).
bool equalsIgnoringCase(std::string_view a, std::string_view b);

// A count as Turkish writes it: 1.234.567.
std::string withThousands(std::int64_t value);

// printf-style formatting into a std::string.
#if defined(__GNUC__) || defined(__clang__)
#define KESTROVA_PRINTF_FORMAT __attribute__((format(printf, 1, 2)))
#else
#define KESTROVA_PRINTF_FORMAT
#endif
std::string format(const char* fmt, ...) KESTROVA_PRINTF_FORMAT;

}  // namespace kestrova
