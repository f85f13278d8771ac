// Any text as SanalCihazlar.json: reading it either gives terminals or throws the project's
// Error naming the file; nothing else escapes, and what it gives can be used and written back.
#include <cstdint>
#include <string>

#include "device/SimulatorFile.h"
#include "support/Error.h"

using namespace kestrova;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    SimulatorState state;
    try {
        state = readSimulatorText(text, "SanalCihazlar.json");
    } catch (const Error&) {
        return 0;
    }
    for (const SimTerminal& t : state.terminals)
        for (std::int64_t i = 0; i < t.recordCount() && i < 4; ++i) (void)t.record(i);
    // What was read is written back as a text that reads again.
    try {
        (void)readSimulatorText(simulatorJsonText(state.document), "SanalCihazlar.json");
    } catch (const Error&) {
        __builtin_trap();
    }
    return 0;
}
