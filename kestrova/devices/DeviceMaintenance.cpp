#include "devices/DeviceMaintenance.h"

#include "device/ConnectCurrentDevice.h"
#include "device/TerminalSession.h"
#include "devices/DeviceList.h"

namespace kestrova {

int CihazSifreSil(DeviceControl& cc, MemTable& cihazTable, Ui& ui) {
    if (!ui.confirm(kUyari, kYetkiSilSorusu)) return 0;
    if (!ConnectCurrentDevice(cc, cihazTable)) {
        ui.showMessage(kBaglantiKurulamadi);
        return 0;
    }
    TerminalSession session(cc, cihazTable.asInteger("MakineNo"));
    const std::int32_t m = session.machineNumber();
    session.lock();
    cc.LoadUserList(m);
    int changed = 0;
    UserEntry user;
    while (cc.FetchUser(m, user)) {
        cc.SetUserPrivilege(m, user.person, user.machineNumber, user.backup, 0);
        ++changed;
    }
    session.close();
    return changed;
}

void YedekleriSil(DeviceControl& cc, MemTable& cihazTable, Ui& ui) {
    if (!ui.confirm(kUyari, kYedekSilSorusu)) return;
    if (!ConnectCurrentDevice(cc, cihazTable)) {
        ui.showMessage(kBaglantiKurulamadi);
        return;
    }
    TerminalSession session(cc, cihazTable.asInteger("MakineNo"));
    session.lock();
    cc.ClearLogRecords(session.machineNumber());
    session.close();
    ui.showMessage(kSilmeTamamlandi);
}

}  // namespace kestrova
