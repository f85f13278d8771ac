#include "devices/DeviceList.h"

#include "data/TableFile.h"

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

void saveDevice(ProgramContext& context) {
    MemTable& table = context.DataModul.CihazTable;
    table.post();
    SaveTableFile(table, cihazlarPath(context));
}

void cancelDevice(ProgramContext& context) {
    context.DataModul.CihazTable.cancel();
}

bool deleteDevice(ProgramContext& context, Ui& ui) {
    if (!ui.confirm(kUyari, kCihazSilSorusu)) return false;
    MemTable& table = context.DataModul.CihazTable;
    table.deleteRow();
    SaveTableFile(table, cihazlarPath(context));
    return true;
}

void commitTickChange(ProgramContext& context) {
    MemTable& table = context.DataModul.CihazTable;
    table.post();
    SaveTableFile(table, cihazlarPath(context));
}

}  // namespace kestrova
