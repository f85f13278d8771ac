#pragma once
// Connecting a component to the device of the current row of the device table, and the
// connection test built on it.

#include <cstdint>

#include "data/MemTable.h"
#include "device/DeviceControl.h"
#include "program/Ui.h"

namespace kestrova {

inline constexpr std::int32_t kSerialBaudRate = 115200;

// The Parola text as the terminal's numeric password: a whole number, else 0.
std::int32_t passwordValue(const std::string& parola);

// Connects `component` to the device of the current CihazTable row by its BaglantiTipi:
// 1 Ethernet (IPAdres, Port, Parola), 2 COM port (Port), 3 USB; 115200 baud on serial lines.
// Any other type (an empty one, a closed or empty table included) gives false without a call.
// Leaves the connection open on success; shows nothing. Component errors pass through.
bool ConnectCurrentDevice(DeviceControl& component, MemTable& cihazTable);

// "Bağlantı Test": connects, disconnects at once and says whether the device answered.
void BaglantiTest(DeviceControl& component, MemTable& cihazTable, Ui& ui);

inline constexpr const char* kBaglantiKuruldu = "Bağlantı kuruldu.";
inline constexpr const char* kBaglantiKurulamadi = "Bağlantı kurulamadı.";
inline constexpr const char* kCihazaBaglantiKurulamadi = kBaglantiKurulamadi;

}  // namespace kestrova
