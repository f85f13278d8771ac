#include "device/ControlsInHand.h"

#include "device/CreateDeviceControl.h"

namespace kestrova {

std::function<std::unique_ptr<DeviceControl>()> controlsInHand(const std::string& programFolder) {
    return [programFolder] { return createDeviceControl(programFolder); };
}

}  // namespace kestrova
