/*
 * Proposes numbers and a name for a new device and checks a device row before it is stored. The
 * checks differ in force: requireUsableConnection throws, isValidParola and isValidIpAddress only
 * answer, and duplicateQuestion returns a text for the operator to decide on. Duplicates are found
 * by building DeviceKeys for the current row and for each other row through the same helpers, so
 * both sides are compared in the same form. Nothing here changes the table.
 */
#include "devices/DeviceEntryChecks.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "support/Error.h"
#include "support/Text.h"

namespace kestrova {
namespace {

// An empty cell becomes nullopt and stays distinct from a stored 0, which is a number like the
// others for the scans and comparisons below.
std::optional<std::int32_t> numberAt(const MemTable& table, int row, int column) {
    const Cell& cell = table.cellAt(row, column);
    if (cell.empty) return std::nullopt;
    return cell.number;
}

std::string addressAt(const MemTable& table, int row) {
    if (table.cellAt(row, table.fieldIndex("BaglantiTipi")).number != 1) return {};
    const Cell& ip = table.cellAt(row, table.fieldIndex("IPAdres"));
    const std::string_view trimmed = trimSpaces(ip.text);
    if (ip.empty || trimmed.empty()) return {};
    const Cell& port = table.cellAt(row, table.fieldIndex("Port"));
    return std::string(trimmed) + ":" + (port.empty ? std::string() : std::to_string(port.number));
}

DeviceKeys keysAt(const MemTable& table, int row) {
    return {numberAt(table, row, table.fieldIndex("CihazNo")),
            numberAt(table, row, table.fieldIndex("MakineNo")), addressAt(table, row)};
}

std::string deviceName(const MemTable& table, int row) {
    const Cell& number = table.cellAt(row, table.fieldIndex("CihazNo"));
    return "'" + table.cellAt(row, table.fieldIndex("CihazAdi")).text + "' (" +
           (number.empty ? std::string() : std::to_string(number.number)) + ")";
}

// One line of the question: "<what> <first device> cihazında da kullanılıyor." with the count
// of the others when there are more.
std::string sharedLine(const std::string& what, const MemTable& table,
                       const std::vector<int>& rows) {
    std::string line = what + " " + deviceName(table, rows.front());
    if (rows.size() == 1) return line + " cihazında da kullanılıyor.";
    // The first device is named and the rest are counted: three rows give its name and "ve 2".
    return line + " ve " + withThousands(static_cast<std::int64_t>(rows.size() - 1)) +
           " cihazda daha kullanılıyor.";
}

}  // namespace

std::int32_t nextFreeNumber(const MemTable& table, std::string_view column) {
    const int index = table.fieldIndex(column);
    std::vector<std::int32_t> used;
    for (int row = 0; row < table.rowCount(); ++row)
        if (const auto number = numberAt(table, row, index)) used.push_back(*number);
    if (used.empty()) return 1;
    const std::int32_t highest = *std::max_element(used.begin(), used.end());
    // Raising to 0 first keeps the result at 1 or more: a highest of -5 gives 1, and 12 gives 13.
    // The largest value is left to the search below because adding one to it would overflow.
    if (highest < std::numeric_limits<std::int32_t>::max()) return std::max(highest, 0) + 1;
    std::sort(used.begin(), used.end());
    std::int32_t candidate = 1;
    // Walks the sorted numbers to the first gap. With 1, 2, 2, 4 and 2147483647 the candidate goes
    // from 1 to 3 and the 4 ends the loop. Duplicates and numbers below 1 are smaller than the
    // candidate and change nothing.
    for (const std::int32_t number : used) {
        if (number > candidate) break;
        if (number == candidate) ++candidate;
    }
    return candidate;
}

std::string proposedDeviceName(std::int32_t cihazNo) {
    return "Cihaz" + std::to_string(cihazNo);
}

bool isValidParola(std::string_view parola) {
    if (parola.empty()) return true;
    // A sign, space or letter is refused here, whatever parseInteger would accept; the size of the
    // value is left to parseInteger.
    if (!std::all_of(parola.begin(), parola.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    return parseInteger(parola).has_value();
}

bool isValidIpAddress(std::string_view ip) {
    int parts = 0;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = ip.find('.', start);
        const std::string_view part =
            ip.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        // An empty part comes from an empty text, a doubled dot or a dot at either end. The limit
        // of three digits also keeps std::stoi below from throwing on a long run of digits.
        if (part.empty() || part.size() > 3 ||
            !std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return false;
        if (std::stoi(std::string(part)) > 255) return false;
        ++parts;
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return parts == 4;
}

void requireUsableConnection(const MemTable& table) {
    // Kept apart from the value so that the messages quote a port only when one was entered.
    const bool noPort = table.isEmpty("Port");
    const std::int32_t port = table.asInteger("Port");
    switch (table.asInteger("BaglantiTipi")) {
        case 1: {
            const std::string ip = table.asText("IPAdres");
            if (ip.empty())
                throw Error("Ethernet cihazının IP adresini yazın (örneğin 192.168.1.201).");
            if (!isValidIpAddress(ip))
                throw Error("'" + ip +
                            "' geçerli bir IP adresi değil: noktayla ayrılmış 0 ile 255 arası "
                            "dört sayı yazın (örneğin 192.168.1.201).");
            if (noPort || port < 1 || port > 65535)
                throw Error("Port 1 ile 65535 arasında olmalı" +
                            (noPort ? std::string() : " (yazılan: " + std::to_string(port) + ")") +
                            ".");
            break;
        }
        case 2:
            if (noPort || port < 1 || port > 255)
                throw Error("COM port numarası 1 ile 255 arasında olmalı" +
                            (noPort ? std::string() : " (yazılan: " + std::to_string(port) + ")") +
                            ".");
            break;
        // Other connection types pass with neither port nor address checked.
        default:
            break;
    }
}

DeviceKeys currentDeviceKeys(const MemTable& table) {
    return keysAt(table, table.currentRow());
}

std::string duplicateQuestion(const MemTable& table, const std::optional<DeviceKeys>& before) {
    const int self = table.currentRow();
    const DeviceKeys keys = keysAt(table, self);
    std::vector<int> sameNumber, sameMachine, sameAddress;
    for (int row = 0; row < table.rowCount(); ++row) {
        if (row == self) continue;
        const DeviceKeys other = keysAt(table, row);
        // The test on the current row's own key comes first because two empty optionals compare
        // equal: without it, rows lacking a number would count as duplicates of each other.
        if (keys.CihazNo && other.CihazNo == keys.CihazNo) sameNumber.push_back(row);
        if (keys.MakineNo && other.MakineNo == keys.MakineNo) sameMachine.push_back(row);
        if (!keys.address.empty() && other.address == keys.address) sameAddress.push_back(row);
    }
    std::string question;
    // Adds a line only for a key that has matches and was not kept; the closing question is added
    // once, after the lines.
    const auto ask = [&](bool kept, const std::vector<int>& rows, const std::string& what) {
        if (!kept && !rows.empty()) question += sharedLine(what, table, rows) + "\r";
    };
    // With 3 stored before and 3 now, nothing is asked; a change from 3 to 4 asks if another row
    // has 4. Without `before` every match is asked about. The 0 for an empty number never reaches
    // the operator, since sameNumber is then empty.
    ask(before && before->CihazNo == keys.CihazNo, sameNumber,
        "Cihaz No " + std::to_string(keys.CihazNo.value_or(0)));
    ask(before && before->MakineNo == keys.MakineNo, sameMachine,
        "Makine No " + std::to_string(keys.MakineNo.value_or(0)));
    ask(before && before->address == keys.address, sameAddress,
        "IP adresi ve port " + keys.address);
    if (question.empty()) return question;
    return question + "Yine de kaydedilsin mi?";
}

}  // namespace kestrova
