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

// Where the vendor's control runs on Windows. Any: in process when its bitness allows it, else
// through the COM surrogate (the programs). InProcess: only in this process, in the calling
// thread's single-threaded apartment (the terminal host kestrova-cihaz, one control per process).
enum class ControlPlace { Any, InProcess };

// Throws Error when the component cannot be created.
std::unique_ptr<DeviceControl> createDeviceControl(const std::string& programFolder,
                                                   ControlPlace place = ControlPlace::Any);

}  // namespace kestrova
