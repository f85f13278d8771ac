/*
 * Opens the connection that the current device row describes; the connection test runs the same
 * path, closes what it opened and reports the outcome.
 */
#include "device/ConnectCurrentDevice.h"

#include "device/DeviceNames.h"

#include "support/Text.h"

namespace kestrova {

std::int32_t passwordValue(const std::string& parola) {
    return parseInteger(parola).value_or(0);
}

bool ConnectCurrentDevice(DeviceControl& component, MemTable& cihazTable) {
    // Checked before the first cell is read, as there may be no current row.
    if (!cihazTable.isOpen() || cihazTable.currentRow() < 0) return false;
    const std::int32_t m = cihazTable.asInteger("MakineNo");
    switch (cihazTable.asInteger("BaglantiTipi")) {
        case 1:
            return component.ConnectNetwork(m, cihazTable.asText("IPAdres"),
                                            cihazTable.asInteger("Port"),
                                            passwordValue(cihazTable.asText("Parola")));
        case 2:
            return component.ConnectSerial(m, cihazTable.asInteger("Port"), kSerialBaudRate);
        case 3:
            // Port 0 selects USB, so the row's Port cell is not read.
            return component.ConnectSerial(m, 0, kSerialBaudRate);
        default:
            return false;
    }
}

void BaglantiTest(DeviceControl& component, MemTable& cihazTable, Ui& ui) {
    if (ConnectCurrentDevice(component, cihazTable)) {
        // A successful connect leaves the connection open, so it is ended here, before the
        // message.
        component.Disconnect();
        ui.showMessage(aboutDevice(currentDeviceName(cihazTable), kBaglantiKuruldu));
    } else {
        ui.showMessage(aboutDevice(currentDeviceName(cihazTable), kBaglantiKurulamadi));
    }
}

}  // namespace kestrova
