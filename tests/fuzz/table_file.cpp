// Any bytes as a table file: the load either succeeds or throws Error, the table stays usable,
// and whatever loaded gives a text that loads back to the same text.
#include <cstdint>
#include <string>

#include "data/DataUnit.h"
#include "data/TableFile.h"
#include "support/Error.h"

using namespace kestrova;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TDataModul module;
    MemTable& table = module.CihazTable;
    table.open();
    try {
        LoadTableText(table, std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const Error&) {
    }
    if (table.controlsDisabled()) __builtin_trap();
    const std::string text = TableFileText(table);
    LoadTableText(table, text);
    if (TableFileText(table) != text) __builtin_trap();
    return 0;
}
