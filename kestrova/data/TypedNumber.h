#pragma once
// A number that the operator typed into a whole-number cell. It is taken whole or refused: a
// number that the column cannot hold is never cut to one that it can.

#include <cstdint>
#include <string>
#include <string_view>

#include "data/MemTable.h"

namespace kestrova {

// The number of `text` (plain digits, a leading minus) for `column`, an integer, small-integer
// or card-number column (0 to 4294967295, given as its 32 bits) shown as `caption`. Throws Error
// when the text is no such number, or when the number does not fit the column: the message gives
// the largest (or smallest) number it holds, and the typed text only when `shown` (never for a
// password).
std::int32_t typedNumber(std::string_view text, const ColumnDef& column, std::string_view caption,
                         bool shown = true);

}  // namespace kestrova
