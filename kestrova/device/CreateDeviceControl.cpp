/*
 * Chooses between the vendor's control and simulated terminals, at compile time by platform and on
 * Windows also at run time by the environment variable.
 */
#include "device/CreateDeviceControl.h"

#include "device/SimulatedDevice.h"
#include "support/Environment.h"
#ifdef _WIN32
#include "device/DispatchDevice.h"
#endif

namespace kestrova {

std::string simulatorPath(const std::string& programFolder) {
    if (const auto chosen = environmentVariable(kSimulatorVariable)) return *chosen;
    // Joined without a separator, so programFolder has to end with one.
    return programFolder + kSimulatorFileName;
}

std::unique_ptr<DeviceControl> createDeviceControl(const std::string& programFolder,
                                                   ControlPlace place) {
#ifdef _WIN32
    if (!environmentVariable(kSimulatorVariable))
        return std::make_unique<DispatchDevice>(place == ControlPlace::InProcess
                                                    ? DispatchDevice::kInProcess
                                                    : DispatchDevice::kAnyServer);
#else
    (void)place;
#endif
    // On Windows this is reached only with the variable set, and place then has no effect.
    return std::make_unique<SimulatedDevice>(simulatorPath(programFolder));
}

}  // namespace kestrova
