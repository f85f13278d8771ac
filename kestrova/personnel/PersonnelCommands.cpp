#include "personnel/PersonnelCommands.h"

#include "data/TableFile.h"
#include "device/TerminalSession.h"
#include "personnel/TemplateFile.h"
#include "support/Error.h"
#include "support/Files.h"

namespace kestrova {
namespace {

// A summary names a few and counts the rest, so that its box always fits on the screen.
constexpr std::size_t kNamedInSummary = 5;

template <typename Item, typename Name>
std::string shortList(const std::vector<Item>& items, Name&& name) {
    std::string text;
    for (std::size_t i = 0; i < items.size() && i < kNamedInSummary; ++i)
        text += (i ? ", " : "") + name(items[i]);
    if (items.size() > kNamedInSummary)
        text += " ve " + std::to_string(items.size() - kNamedInSummary) + " kişi daha";
    return text;
}

std::string listOf(const std::vector<Enrolment>& enrolments) {
    return shortList(enrolments, [](const Enrolment& e) {
        return std::to_string(e.person) + " (parmak " + std::to_string(e.backup) + ")";
    });
}

// Updates the first personnel row of the person, or adds one, from a listed enrolment.
void storePerson(MemTable& personel, MemTable& tampon, std::int32_t person, std::int32_t password) {
    if (personel.locate("PersonelNo", person))
        personel.edit();
    else
        personel.append();
    personel.setInteger("PersonelNo", person);
    personel.setInteger("KartNo", tampon.asInteger("KartNo"));
    personel.setInteger("Yetki", tampon.asInteger("Yetki"));
    personel.setInteger("IzinDurum", tampon.asInteger("IzinDurum"));
    personel.setInteger("Secim", 1);
    personel.setInteger("Sifre", password);
    personel.post();
}

}  // namespace

std::string personelPath(const ProgramContext& context) {
    return context.path("Data/Personel.PDT");
}

void requirePersonnelLoaded(const ProgramContext& context) {
    if (!context.DataModul.PersonelTable.isOpen())
        throw Error(
            "Personel listesi program başlarken yüklenemedi (başlangıçta gösterilen hataya "
            "bakın); bu işlem yapılamıyor. Hatayı giderip programı yeniden başlatın");
}

void savePersonnel(ProgramContext& context) {
    requirePersonnelLoaded(context);
    MemTable& personel = context.DataModul.PersonelTable;
    if (personel.editing()) personel.post();
    SaveTableFile(personel, personelPath(context));
}

void listUsersOnDevice(DeviceControl& cc, std::int32_t m, MemTable& tampon) {
    tampon.open();
    tampon.deleteAllRows();
    tampon.disableControls();
    struct Resume {
        MemTable& t;
        ~Resume() {
            t.enableControls();
            try {
                if (t.rowCount() > 0) t.first();
            } catch (...) {
                // never from a destructor; an open table moves without error anyway
            }
        }
    } resume{tampon};
    TerminalLock lock(cc, m);
    cc.LoadUserList(m);
    UserEntry user;
    while (cc.FetchUser(m, user)) {
        tampon.append();
        tampon.setInteger("PersonelNo", user.person);
        tampon.setInteger("KartNo", 0);
        tampon.setInteger("Yetki", user.privilege);
        tampon.setInteger("IzinDurum", user.enabled);
        tampon.setInteger("BackupInt", user.backup);
        tampon.setInteger("Secim", 1);
        tampon.post();
    }
    lock.release();
}

CopyOutcome copyUsersFromDevice(ProgramContext& context, DeviceControl& cc, std::int32_t m,
                                Ui& ui) {
    requirePersonnelLoaded(context);
    MemTable& tampon = context.DataModul.PersonelTampon;
    MemTable& personel = context.DataModul.PersonelTable;
    CopyOutcome outcome;
    tampon.first();
    TerminalLock lock(cc, m);
    for (; !tampon.eof(); tampon.next()) {
        if (tampon.asInteger("Secim") != 1) continue;
        const Enrolment enrolment{tampon.asInteger("PersonelNo"), tampon.asInteger("BackupInt")};
        TemplateArray templ{};
        std::int32_t privilege = 0, password = 0;
        if (!cc.ReadEnrollment(m, enrolment.person, m, enrolment.backup, privilege, templ,
                               password)) {
            outcome.notRead.push_back(enrolment);
            continue;
        }
        // The template first: a file that cannot be written leaves the person's row as it was.
        writeTemplateFile(templateFilePath(context, enrolment.person, enrolment.backup), templ);
        storePerson(personel, tampon, enrolment.person, password);
        ++outcome.copied;
    }
    SaveTableFile(personel, personelPath(context));
    lock.release();
    if (!outcome.notRead.empty())
        ui.showMessage(
            "Şu kayıtlar cihazdan okunamadı ve kopyalanmadı: " + listOf(outcome.notRead) + ".");
    return outcome;
}

SendOutcome sendUsersToDevice(ProgramContext& context, DeviceControl& cc, std::int32_t m, Ui& ui) {
    TerminalSession session(cc, m);
    requirePersonnelLoaded(context);
    MemTable& personel = context.DataModul.PersonelTable;
    SendOutcome outcome;
    session.lock();
    for (personel.first(); !personel.eof(); personel.next()) {
        if (personel.asInteger("Secim") != 1) continue;
        const std::int32_t person = personel.asInteger("PersonelNo");
        const std::int32_t privilege = personel.asInteger("Yetki");
        const std::int32_t password = personel.asInteger("Sifre");
        bool anyFile = false;
        for (std::int32_t backup = 0; backup <= kMaxSentBackup; ++backup) {
            const std::string path = templateFilePath(context, person, backup);
            if (!fileExists(path)) continue;
            anyFile = true;
            const TemplateArray templ = readTemplateFile(path);
            if (cc.WriteEnrollment(m, person, m, backup, privilege, templ, password))
                ++outcome.written;
            else
                outcome.refused.push_back({person, backup});
        }
        if (!anyFile) outcome.withoutFiles.push_back(person);
    }
    session.close();

    std::string message = std::to_string(outcome.written) + " parmak izi kaydı cihaza yazıldı.";
    if (!outcome.refused.empty())
        message += "\nCihazın kabul etmediği kayıtlar: " + listOf(outcome.refused) + ".";
    if (!outcome.withoutFiles.empty()) {
        message +=
            "\nParmak izi dosyası olmayan personel: " +
            shortList(outcome.withoutFiles, [](std::int32_t p) { return std::to_string(p); }) + ".";
    }
    ui.showMessage(message);
    return outcome;
}

}  // namespace kestrova
