#include "devices/DeviceList.h"

namespace kestrova {

std::string cihazlarPath(const ProgramContext& context) {
    return context.path("Cihazlar.Dat");
}

void startNewDevice(ProgramContext& context) {
    MemTable& table = context.DataModul.CihazTable;
    table.append();
    table.setInteger("BaglantiTipi", 1);
    table.setInteger("Port", 5005);
    table.setInteger("CihazNo", 1);
    table.setText("CihazAdi", "Cihaz" + std::to_string(table.asInteger("CihazNo")));
    table.setInteger("MakineNo", 1);
    table.setInteger("Isaret", 1);
    table.setInteger("GCTip", 0);
}

void startEditDevice(ProgramContext& context) {
    context.DataModul.CihazTable.edit();
}

void saveDevice(ProgramContext& context, Ui& ui) {
    MemTable& table = context.DataModul.CihazTable;
    table.post();
    saveTableFile(table, cihazlarPath(context), ui);
}

void cancelDevice(ProgramContext& context) {
    context.DataModul.CihazTable.cancel();
}

bool deleteDevice(ProgramContext& context, Ui& ui) {
    if (!ui.confirmDefaultNo(kUyari, kCihazSilSorusu)) return false;
    MemTable& table = context.DataModul.CihazTable;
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
