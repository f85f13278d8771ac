#pragma once
// What the add/edit dialog proposes and checks before a device is saved: the next free numbers,
// a password the terminal can take, and other devices that share a number or an address.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "data/MemTable.h"

namespace kestrova {

inline constexpr const char* kParolaHatasi =
    "Parola yalnızca rakamlardan oluşabilir ve 2147483647'yi geçemez; boş bırakılırsa 0'dır.";

// The next number for a new device in an integer column of the device table: one above the
// highest stored number (1 for an empty list), so that no number of a deleted device comes back;
// when the highest is the largest 32-bit number, the lowest free number from 1. Empty cells and
// the row being inserted do not count.
std::int32_t nextFreeNumber(const MemTable& table, std::string_view column);

// The name a new device numbered `cihazNo` is given: "Cihaz" and the number.
std::string proposedDeviceName(std::int32_t cihazNo);

// A Parola the terminal takes as it is: empty, or digits only with a value within 32 bits.
bool isValidParola(std::string_view parola);

// An IPv4 address as a terminal takes it: four numbers 0-255 parted by dots.
bool isValidIpAddress(std::string_view ip);

// Throws Error, saying what to type, when the current row cannot be connected as it is: an
// Ethernet device needs a valid IP address and a port 1-65535, a COM port device a COM number
// 1-255 (kept in Port).
void requireUsableConnection(const MemTable& table);

// The values by which two rows of the device table would be taken for the same terminal.
struct DeviceKeys {
    std::optional<std::int32_t> CihazNo;
    std::optional<std::int32_t> MakineNo;
    std::string address;  // "IP:port" of an Ethernet device with an IP address; otherwise empty

    bool operator==(const DeviceKeys&) const = default;
};

// The keys of the current row (its unposted values while it is edited or inserted).
DeviceKeys currentDeviceKeys(const MemTable& table);

// The question about the other rows that share a key with the row being edited or inserted,
// naming the first such device of each key and counting the rest; empty when none does. A key
// equal to its value in `before` (the row as it was stored) was kept by the operator earlier and
// is not asked about again.
std::string duplicateQuestion(const MemTable& table, const std::optional<DeviceKeys>& before);

}  // namespace kestrova
