#include "device/ControlsInHand.h"

#include "device/CreateDeviceControl.h"
#include "device/TerminalHost.h"
#include "support/Environment.h"
#include "support/Files.h"

namespace kestrova {

std::function<std::unique_ptr<DeviceControl>()> controlsInHand(const std::string& programFolder) {
#ifdef _WIN32
    const bool vendorControl = !environmentVariable(kSimulatorVariable);
#else
    const bool vendorControl = false;
#endif
    // The vendor's control only ever in a host of its own: its instances share one apartment
    // otherwise. Simulated terminals are separate objects over one locked file, so a build's test
    // programs, which have no host beside them, make them here.
    if (vendorControl || fileExists(hostProgram()))
        return [programFolder] { return startTerminalHost(programFolder); };
    return [programFolder] { return createDeviceControl(programFolder); };
}

}  // namespace kestrova
