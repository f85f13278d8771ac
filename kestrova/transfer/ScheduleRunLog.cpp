/*
 * Finds the last scheduled run by asking lastRunStartedBy for the kZamanlayicidan starter.
 */
#include "transfer/ScheduleRunLog.h"

#include "transfer/Schedule.h"

namespace kestrova {

std::optional<LastUnattendedRun> lastScheduledRun(const ProgramContext& context) {
    return lastRunStartedBy(context, kZamanlayicidan);
}

}  // namespace kestrova
