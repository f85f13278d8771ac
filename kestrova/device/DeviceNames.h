#pragma once
// How messages name a device: "'Giriş Kapısı' (7)", its name and its device number, and a text
// about it led by that name, so that the operator of many terminals knows which one is meant.

#include <cstdint>
#include <string>

#include "data/MemTable.h"
#include "device/DeviceControl.h"
#include "support/Error.h"

namespace kestrova {

// "'<name>' (<number>)".
std::string deviceName(const std::string& cihazAdi, std::int32_t cihazNo);
// The device of the current row of the device table; empty for an empty or closed table.
std::string currentDeviceName(const MemTable& cihazTable);

// "<device> cihazı: <text>"; the text alone when no device is named or it already begins
// with the device's name.
std::string aboutDevice(const std::string& device, const std::string& text);

// Runs `work` and returns what it returns; an Error it throws (a component's "Zaman aşımı.")
// is thrown again, of the same kind (DeviceError or Error), led by the device's name.
template <typename Work>
auto namingDevice(const std::string& device, Work&& work) -> decltype(work()) {
    try {
        return work();
    } catch (const DeviceError& e) {
        throw DeviceError(aboutDevice(device, e.what()));
    } catch (const Error& e) {
        throw Error(aboutDevice(device, e.what()));
    }
}

}  // namespace kestrova
