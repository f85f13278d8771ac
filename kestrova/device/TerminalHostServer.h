#pragma once
// The host process's side of TerminalHostProtocol.h: one control, created at the start and
// served request by request until the program closes the host's input. The host program
// (kestrova/cihaz/main.cpp) gives it the streams of its platform.

#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>

#include "device/DeviceControl.h"

namespace kestrova {

struct HostStreams {
    // Reads 1 to n bytes into the buffer; 0 at the end of the input. Throws on a failure.
    std::function<std::size_t(char*, std::size_t)> readSome;
    // Writes every byte and flushes. Throws on a failure.
    std::function<void(std::string_view)> writeAll;
};

// Says hello, creates the control with `create` and serves it. Returns the host's exit status:
// 0 the input ended (or the program went away), 1 the control could not be created, 3 a
// malformed request. Reasons go to standard error only.
int serveTerminalHost(const std::function<std::unique_ptr<DeviceControl>()>& create,
                      const HostStreams& streams) noexcept;

}  // namespace kestrova
