#pragma once
// Which device-control component the program uses: on Windows the vendor's registered control,
// unless the environment variable KESTROVA_SIMULATOR names a simulator file; elsewhere, where
// the control does not exist, the simulated terminals of that file or, by default, of
// SanalCihazlar.json in the program folder.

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
