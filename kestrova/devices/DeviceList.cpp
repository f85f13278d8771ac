#include "devices/DeviceList.h"

#include "data/TableFile.h"

namespace kestrova {

std::string cihazlarPath(const ProgramContext& context) {
    return context.path("Cihazlar.Dat");
}

void commitTickChange(ProgramContext& context) {
    MemTable& table = context.DataModul.CihazTable;
    table.post();
    SaveTableFile(table, cihazlarPath(context));
}

}  // namespace kestrova
