#pragma once
// Windows-1254 (Turkish) code page: every file of the system is in it, memory holds UTF-8.
// The round trip is exact for all 256 byte values: the five bytes that the code page leaves
// undefined map to the C1 control characters of the same number, as Windows maps them.

#include <cstddef>
#include <string>
#include <string_view>

namespace kestrova {

std::string cp1254ToUtf8(std::string_view bytes);

// Throws Error when the text holds a character that Windows-1254 cannot hold, or is no UTF-8.
std::string utf8ToCp1254(std::string_view utf8);
// The same bytes written at `out`, which has room for utf8.size() (never more are written);
// returns their end.
char* writeCp1254(std::string_view utf8, char* out);

// True when every character of the (UTF-8) text has a Windows-1254 byte.
bool fitsCp1254(std::string_view utf8);

// Number of characters (code points) of a UTF-8 text.
std::size_t utf8Length(std::string_view utf8);

// The first `chars` characters of a UTF-8 text.
std::string_view utf8Prefix(std::string_view utf8, std::size_t chars);

}  // namespace kestrova
