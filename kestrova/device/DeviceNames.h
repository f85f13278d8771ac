#pragma once
// How messages name a device: "'Giriş Kapısı' (7)", its name and its device number, and a text
// about it led by that name, so that the operator of many terminals knows which one is meant.

#include <cstdint>
#include <string>

#include "data/MemTable.h"

namespace kestrova {

// "'<name>' (<number>)".
std::string deviceName(const std::string& cihazAdi, std::int32_t cihazNo);
// The device of the current row of the device table; empty for an empty or closed table.
std::string currentDeviceName(const MemTable& cihazTable);

// "<device> cihazı: <text>"; the text alone when no device is named or it already begins
// with the device's name.
std::string aboutDevice(const std::string& device, const std::string& text);

}  // namespace kestrova
