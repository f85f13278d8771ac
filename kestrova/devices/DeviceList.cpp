#include "devices/DeviceList.h"

#include "device/DeviceNames.h"
#include "support/Error.h"

namespace kestrova {

std::string cihazlarPath(const ProgramContext& context) {
    return context.path("Cihazlar.Dat");
}

void startNewDevice(ProgramContext& context) {
    MemTable& table = context.DataModul.CihazTable;
    const std::int32_t cihazNo = nextFreeNumber(table, "CihazNo");
    const std::int32_t makineNo = nextFreeNumber(table, "MakineNo");
    table.append();
    table.setInteger("BaglantiTipi", 1);
    table.setInteger("Port", 5005);
    table.setInteger("CihazNo", cihazNo);
    table.setText("CihazAdi", proposedDeviceName(table.asInteger("CihazNo")));
    table.setInteger("MakineNo", makineNo);
    table.setInteger("Isaret", 1);
    table.setInteger("GCTip", 0);
}

void startEditDevice(ProgramContext& context) {
    context.DataModul.CihazTable.edit();
}

bool saveDevice(ProgramContext& context, Ui& ui, const std::optional<DeviceKeys>& before) {
    MemTable& table = context.DataModul.CihazTable;
    if (table.editing()) {
        if (!isValidParola(table.asText("Parola"))) throw Error(kParolaHatasi);
        const std::string question = duplicateQuestion(table, before);
        if (!question.empty() && !ui.confirmDefaultNo(kUyari, question)) return false;
    }
    table.post();
    saveTableFile(table, cihazlarPath(context), ui);
    return true;
}

void cancelDevice(ProgramContext& context) {
    context.DataModul.CihazTable.cancel();
}

bool deleteDevice(ProgramContext& context, Ui& ui) {
    MemTable& table = context.DataModul.CihazTable;
    if (!ui.confirmDefaultNo(kUyari, aboutDevice(currentDeviceName(table), kCihazSilSorusu)))
        return false;
    table.deleteRow();
    saveTableFile(table, cihazlarPath(context), ui);
    return true;
}

void commitTickChange(ProgramContext& context, Ui& ui) {
    MemTable& table = context.DataModul.CihazTable;
    table.post();
    saveTableFile(table, cihazlarPath(context), ui);
}

}  // namespace kestrova
