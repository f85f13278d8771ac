#include "device/CreateDeviceControl.h"

#include <cstdlib>

#include "device/SimulatedDevice.h"

namespace kestrova {

std::string simulatorPath(const std::string& programFolder) {
    const char* chosen = std::getenv(kSimulatorVariable);
    if (chosen && *chosen) return chosen;
    return programFolder + kSimulatorFileName;
}

std::unique_ptr<DeviceControl> createDeviceControl(const std::string& programFolder) {
    return std::make_unique<SimulatedDevice>(simulatorPath(programFolder));
}

}  // namespace kestrova
