#include "devices/DeviceMaintenance.h"

#include "device/ConnectCurrentDevice.h"
#include "device/TerminalSession.h"
#include "devices/DeviceList.h"

namespace kestrova {

int CihazSifreSil(DeviceControl& cc, MemTable& cihazTable, Ui& ui) {
    if (!ui.confirmDefaultNo(kUyari, kYetkiSilSorusu)) return 0;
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

std::string aktarilmamisKayitUyarisi(std::int32_t unread) {
    return "Cihazda henüz bilgisayara aktarılmamış " + std::to_string(unread) +
           " kayıt var; silinirse bu kayıtlar kaybolur. ";
}

void YedekleriSil(DeviceControl& cc, MemTable& cihazTable, Ui& ui) {
    // Connected first: the question must know whether records would be lost.
    if (!ConnectCurrentDevice(cc, cihazTable)) {
        ui.showMessage(kBaglantiKurulamadi);
        return;
    }
    TerminalSession session(cc, cihazTable.asInteger("MakineNo"));
    const std::int32_t m = session.machineNumber();
    cc.SetReadMark(true);  // index 6 counts the records not yet read
    std::int32_t unread = 0;
    const bool known = cc.GetDeviceStatus(m, 6, unread);
    // An erase cannot be undone: Enter answers "Hayır" whatever the count.
    const std::string warning = known && unread <= 0 ? std::string()
                                : known              ? aktarilmamisKayitUyarisi(unread)
                                                     : std::string(kSayiBilinmiyorUyarisi);
    if (!ui.confirmDefaultNo(kUyari, warning + kYedekSilSorusu)) return;
    session.lock();
    cc.ClearLogRecords(session.machineNumber());
    session.close();
    ui.showMessage(kSilmeTamamlandi);
}

}  // namespace kestrova
