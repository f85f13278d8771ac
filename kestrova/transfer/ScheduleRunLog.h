#pragma once
// The last run that the schedule started, as the run log Aktarim.log tells it.

#include <optional>
#include <string>

#include "program/ProgramContext.h"
#include "transfer/RunLog.h"

namespace kestrova {

// The last block whose starter is kZamanlayicidan: its first line's times and its result line;
// none when the log holds none or cannot be read.
std::optional<LastUnattendedRun> lastScheduledRun(const ProgramContext& context);

}  // namespace kestrova
