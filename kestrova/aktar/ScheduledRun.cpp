// kestrova-otomatik: the attendance transfer that the system's scheduler starts for a program
// folder (the "Otomatik aktarım" frame sets it up). It shows nothing and, on Windows, opens no
// console (a console would be closed or ended at log-off): all it has to say goes into the run
// log Aktarim.log of the folder, under the starter "zamanlayıcı". It reads the new records only.
//
//   kestrova-otomatik --folder DIR
//
// Exit status as kestrova-aktar's: 0 every ticked device done, 3 none ticked or one not reached,
// 1 an error, 2 a usage error, 4 another run held the folder for longer than five minutes.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "device/ControlsInHand.h"
#include "device/CreateDeviceControl.h"
#include "program/ProgramContext.h"
#include "program/Startup.h"
#include "support/Clock.h"
#include "support/CommandLine.h"
#include "support/Error.h"
#include "support/Files.h"
#include "support/LibrarySearch.h"
#include "support/Text.h"
#include "transfer/AttendanceTransfer.h"
#include "transfer/RunLog.h"
#include "transfer/Schedule.h"

using namespace kestrova;

namespace {

constexpr long long kLockWaitMs = 300 * 1000;

}  // namespace

int main(int argc, char** argv) {
    restrictLibrarySearch();
    const LocalDateTime start = localNow();
    const std::vector<std::string> args = commandLineArguments(argc, argv);
    // kestrova-otomatik --folder DIR [--paralel N]
    std::optional<std::int32_t> inHand;
    if (args.size() == 5 && args[3] == "--paralel") {
        inHand = parseInteger(args[4]);
        if (!inHand || *inHand < 1 || *inHand > kEnCokAyniAnda) return 2;
    } else if (args.size() != 3) {
        return 2;
    }
    if (args[1] != "--folder" || !folderExists(args[2])) return 2;
    ProgramContext context(absolutePath(args[2], "."));
    if (const auto error = runStartup(context)) {
        appendFailedStart(context, kZamanlayicidan, start, *error);
        return 1;
    }
    try {
        checkScheduledRunPlace(context);
    } catch (const std::exception& e) {
        appendFailedStart(context, kZamanlayicidan, start, e.what());
        return 1;
    }
    SilentUi ui;
    std::unique_ptr<DeviceControl> component;
    try {
        component = createDeviceControl(context.ProgramFolder);
    } catch (const std::exception& e) {
        appendFailedStart(context, kZamanlayicidan, start, e.what());
        return 1;
    }
    try {
        TransferOptions options;
        options.lockWaitMs = kLockWaitMs;
        options.startedBy = kZamanlayicidan;
        options.paralel = inHand.value_or(context.AyniAndaCihaz);
        options.controls = controlsInHand(context.ProgramFolder);
        const TransferOutcome outcome = runAttendanceTransfer(context, *component, ui, options);
        return transferExitStatus(outcome);
    } catch (const TransferBusy&) {
        return 4;  // the refused run's block is in the run log
    } catch (const std::exception&) {
        return 1;  // the transfer's own block in the run log tells the error
    }
}
