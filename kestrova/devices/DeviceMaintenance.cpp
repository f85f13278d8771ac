#include "devices/DeviceMaintenance.h"

#include "device/ConnectCurrentDevice.h"
#include "device/DeviceNames.h"
#include "device/TerminalSession.h"
#include "devices/DeviceList.h"
#include "journal/DeviceJournal.h"
#include "journal/Recovery.h"
#include "support/FileLock.h"
#include "support/Text.h"
#include "transfer/AttendanceTransfer.h"

namespace kestrova {

int CihazSifreSil(DeviceControl& cc, MemTable& cihazTable, Ui& ui) {
    const std::string device = currentDeviceName(cihazTable);
    if (!ui.confirmDefaultNo(kUyari, aboutDevice(device, kYetkiSilSorusu))) return 0;
    if (!ConnectCurrentDevice(cc, cihazTable)) {
        ui.showMessage(aboutDevice(device, kBaglantiKurulamadi));
        return 0;
    }
    const int changed = namingDevice(device, [&] {
        TerminalSession session(cc, cihazTable.asInteger("MakineNo"));
        const std::int32_t m = session.machineNumber();
        session.lock();
        cc.LoadUserList(m);
        int count = 0;
        UserEntry user;
        while (cc.FetchUser(m, user)) {
            cc.SetUserPrivilege(m, user.person, user.machineNumber, user.backup, 0);
            ++count;
        }
        session.close();
        return count;
    });
    ui.showMessage(yetkilerKaldirildiMesaji(device, changed));
    return changed;
}

std::string yetkilerKaldirildiMesaji(const std::string& device, int changed) {
    return aboutDevice(
        device, changed == 0 ? std::string("Cihazda kayıtlı kullanıcı yok; yetki kaldırılmadı.")
                             : withThousands(changed) +
                                   " kaydın yetkisi kaldırıldı; hepsi artık Kullanıcı.");
}

std::string aktarilmamisKayitUyarisi(std::int32_t unread) {
    return "Cihazda henüz bilgisayara aktarılmamış " + std::to_string(unread) +
           " kayıt var; silinirse bu kayıtlar kaybolur. ";
}

std::string yarimAktarimVarMesaji(const std::string& deviceName) {
    return deviceName +
           " cihazının yarım kalan bir aktarımı var: cihazdan alınmış kayıtların bir kısmı henüz "
           "hiçbir dosyada olmayabilir. Cihazdaki kayıtlar şimdi silinirse kaybolabilir. Önce "
           "\"Bilgileri Aktar\" ile aktarımı tamamlayın; tamamlanamazsa çıkan mesajdaki sorunu "
           "giderip yeniden deneyin.";
}

std::string yarimAktarimlarMesaji(const ProgramContext& context) {
    const std::vector<DeviceTransferItem> devices = unfinishedTransfers(context);
    if (devices.empty()) return {};
    std::string names;
    for (const DeviceTransferItem& device : devices)
        names += (names.empty() ? "" : ", ") +
                 (device.CihazNo < 0 ? "'" + device.CihazAdi + "'" : deviceName(device));
    return "Yarım kalan aktarım var: " + names +
           ". Bu cihazlardan alınmış kayıtların bir kısmı henüz dosyalara yazılmadı; "
           "\"Bilgileri Aktar\" ile ilk iş tamamlanır. O zamana kadar bu cihazlarda \"Yedekleri "
           "Sil\" yapılamaz.";
}

namespace {

// What the erase question warns of: the records the terminal says are not yet read.
std::string unreadWarning(DeviceControl& cc, std::int32_t m) {
    cc.SetReadMark(true);  // index 6 counts the records not yet read
    std::int32_t unread = 0;
    const bool known = cc.GetDeviceStatus(m, 6, unread);
    return known && unread <= 0 ? std::string()
           : known              ? aktarilmamisKayitUyarisi(unread)
                                : std::string(kSayiBilinmiyorUyarisi);
}

}  // namespace

void YedekleriSil(ProgramContext& context, DeviceControl& cc, Ui& ui) {
    MemTable& cihazTable = context.DataModul.CihazTable;
    const std::string device = currentDeviceName(cihazTable);
    // No transfer beside the erase: the one that runs, or a recovery, may need this log. The
    // folder's lock is held while the terminal is read and erased, never while a box is shown
    // (a scheduled run may be waiting for it): the question is asked with the lock and the
    // terminal let go, and what the terminal holds is read again under the lock before the
    // erase; when it changed meanwhile, the question is asked again.
    std::optional<std::string> asked;  // the warning of the question answered "Evet"
    for (;;) {
        std::optional<FileLock> lock = FileLock::tryFor(transferLockPath(context), 0);
        if (!lock) {
            ui.showMessage(kBaskaAktarimSuruyor);
            return;
        }
        if (cihazTable.rowCount() > 0 &&
            hasUnfinishedTransfer(context, cihazTable.asInteger("CihazNo"),
                                  cihazTable.asInteger("MakineNo"))) {
            lock.reset();
            ui.showMessage(yarimAktarimVarMesaji(device));
            return;
        }
        // Connected first: the question must know whether records would be lost.
        if (!ConnectCurrentDevice(cc, cihazTable)) {
            lock.reset();
            ui.showMessage(aboutDevice(device, kBaglantiKurulamadi));
            return;
        }
        const bool erased = namingDevice(device, [&] {
            TerminalSession session(cc, cihazTable.asInteger("MakineNo"));
            const std::string warning = unreadWarning(cc, session.machineNumber());
            if (asked == warning) {
                session.lock();
                cc.ClearLogRecords(session.machineNumber());
                session.close();
                return true;
            }
            asked = warning;
            session.close();
            return false;
        });
        lock.reset();
        if (erased) {
            ui.showMessage(kSilmeTamamlandi);
            return;
        }
        // An erase cannot be undone: Enter answers "Hayır" whatever the count.
        if (!ui.confirmDefaultNo(kUyari, aboutDevice(device, *asked + kYedekSilSorusu))) return;
    }
}

}  // namespace kestrova
