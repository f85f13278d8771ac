#pragma once
// The controls of the terminals that a transfer has in hand at once: one for each, made on the
// thread that reads the terminal, each in a host process of its own (TerminalHost.h).

#include <functional>
#include <memory>
#include <string>

#include "device/DeviceControl.h"

namespace kestrova {

// Makes one terminal's control for a program in `programFolder`; the maker throws Error when it
// cannot.
std::function<std::unique_ptr<DeviceControl>()> controlsInHand(const std::string& programFolder);

}  // namespace kestrova
