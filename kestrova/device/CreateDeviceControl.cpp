#include "device/CreateDeviceControl.h"

#include <cstdlib>

#include "device/SimulatedDevice.h"
#ifdef _WIN32
#include "device/DispatchDevice.h"
#endif

namespace kestrova {

std::string simulatorPath(const std::string& programFolder) {
    const char* chosen = std::getenv(kSimulatorVariable);
    if (chosen && *chosen) return chosen;
    return programFolder + kSimulatorFileName;
}

std::unique_ptr<DeviceControl> createDeviceControl(const std::string& programFolder) {
#ifdef _WIN32
    const char* chosen = std::getenv(kSimulatorVariable);
    if (!chosen || !*chosen) return std::make_unique<DispatchDevice>();
#endif
    return std::make_unique<SimulatedDevice>(simulatorPath(programFolder));
}

}  // namespace kestrova
