#pragma once
// Which device-control component the program uses: the simulated terminals when the
// environment variable KESTROVA_SIMULATOR names a file or where the vendor's control does not
// exist (every platform but Windows), with SanalCihazlar.json of the program folder by default.

#include <memory>
#include <string>

#include "device/DeviceControl.h"

namespace kestrova {

inline constexpr const char* kSimulatorVariable = "KESTROVA_SIMULATOR";
inline constexpr const char* kSimulatorFileName = "SanalCihazlar.json";

// The simulator file that a program in `programFolder` uses.
std::string simulatorPath(const std::string& programFolder);

// Throws Error when the component cannot be created.
std::unique_ptr<DeviceControl> createDeviceControl(const std::string& programFolder);

}  // namespace kestrova
