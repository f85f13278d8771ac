/*
 * Formats the quoted name and number that identify a device in messages, from given values or a
 * table's current row, and prefixes message text with it.
 */
#include "device/DeviceNames.h"

namespace kestrova {

std::string deviceName(const std::string& cihazAdi, std::int32_t cihazNo) {
    return "'" + cihazAdi + "' (" + std::to_string(cihazNo) + ")";
}

std::string currentDeviceName(const MemTable& cihazTable) {
    if (!cihazTable.isOpen() || cihazTable.rowCount() == 0) return {};
    return deviceName(cihazTable.asText("CihazAdi"), cihazTable.asInteger("CihazNo"));
}

std::string aboutDevice(const std::string& device, const std::string& text) {
    // rfind from position 0 tests only the start.
    if (device.empty() || text.rfind(device, 0) == 0) return text;
    return device + " cihazı: " + text;
}

}  // namespace kestrova
