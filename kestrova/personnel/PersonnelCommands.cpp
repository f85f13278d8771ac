#include "personnel/PersonnelCommands.h"

#include <set>

#include "device/DeviceNames.h"
#include "device/TerminalSession.h"
#include "personnel/TemplateFile.h"
#include "support/Error.h"
#include "support/Files.h"
#include "support/Text.h"
#include "transfer/RunLog.h"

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

// What a copy took from the terminal for one ticked enrolment.
struct CopiedEnrolment {
    Enrolment enrolment;
    std::int32_t kartNo = 0, yetki = 0, izinDurum = 0, password = 0;
    TemplateArray templ{};
};

// Updates the first personnel row of the person, or adds one, from a copied enrolment. With
// `keepPcValues`, a card number or password that the terminal does not have (0) leaves the
// PC's own value as it is.
// A person new to the PC gets the terminal's values (0 when it has none) either way.
void storePerson(MemTable& personel, const CopiedEnrolment& copied, bool keepPcValues) {
    const bool known = personel.locate("PersonelNo", copied.enrolment.person);
    if (known)
        personel.edit();
    else
        personel.append();
    const bool keep = keepPcValues && known;
    personel.setInteger("PersonelNo", copied.enrolment.person);
    if (!keep || copied.kartNo != 0) personel.setInteger("KartNo", copied.kartNo);
    personel.setInteger("Yetki", copied.yetki);
    personel.setInteger("IzinDurum", copied.izinDurum);
    personel.setInteger("Secim", 1);
    if (!keep || copied.password != 0) personel.setInteger("Sifre", copied.password);
    personel.post();
}

// The persons whose card number or password on the PC (their first row) is not empty while the
// terminal gives none: a copy would empty them.
std::set<std::int32_t> personsLosingValues(MemTable& personel,
                                           const std::vector<CopiedEnrolment>& copied) {
    std::set<std::int32_t> persons;
    RowWalk walk(personel);
    for (const CopiedEnrolment& c : copied) {
        if (!personel.locate("PersonelNo", c.enrolment.person)) continue;
        if ((c.kartNo == 0 && personel.asInteger("KartNo") != 0) ||
            (c.password == 0 && personel.asInteger("Sifre") != 0))
            persons.insert(c.enrolment.person);
    }
    return persons;
}

// Writes every template file of every ticked person to the terminal (locked), with progress.
void sendTickedPersons(ProgramContext& context, DeviceControl& cc, std::int32_t m, Ui& ui,
                       TerminalSession& session, std::int64_t ticked, std::int64_t& done,
                       SendOutcome& outcome) {
    MemTable& personel = context.DataModul.PersonelTable;
    session.lock();
    for (personel.first(); !personel.eof() && !outcome.cancelled; personel.next()) {
        if (personel.asInteger("Secim") != 1) continue;
        ui.showProgress(kParmakIzleriGonderiliyor, done, ticked);
        ++done;
        const std::int32_t person = personel.asInteger("PersonelNo");
        const std::int32_t privilege = personel.asInteger("Yetki");
        const std::int32_t password = personel.asInteger("Sifre");
        bool anyFile = false;
        for (std::int32_t backup = 0; backup <= kMaxSentBackup; ++backup) {
            const std::string path = templateFilePath(context, person, backup);
            if (!fileExists(path)) continue;
            anyFile = true;
            if (ui.cancelled()) {  // before the next enrolment
                outcome.cancelled = true;
                break;
            }
            const TemplateArray templ = readTemplateFile(path);
            if (cc.WriteEnrollment(m, person, m, backup, privilege, templ, password))
                ++outcome.written;
            else
                outcome.refused.push_back({person, backup});
        }
        if (!anyFile) outcome.withoutFiles.push_back(person);
    }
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

std::optional<std::string> personnelListNote(const ProgramContext& context) {
    const MemTable& personel = context.DataModul.PersonelTable;
    // The error is named here: the one shown at start may have been about another file.
    if (!personel.isOpen())
        return "Personel listesi yüklenmedi, bu yüzden boş görünüyor: program başlarken şu hata "
               "oluştu: " +
               (context.StartupError.empty() ? std::string("bir dosya okunamadı.")
                                             : context.StartupError) +
               " Personel.PDT okunmadı; içindeki kayıtlar yerinde duruyor. Hatayı giderip "
               "programı yeniden başlatın.";
    if (!personel.incompleteSource().empty())
        return "Personel.PDT tam okunamadı: listede yalnızca okunabilen " +
               std::to_string(personel.rowCount()) +
               " kişi var ve değişiklikler dosyaya kaydedilmiyor (program başlarken gösterilen "
               "hataya bakın).";
    return std::nullopt;
}

void savePersonnel(ProgramContext& context, Ui& ui) {
    requirePersonnelLoaded(context);
    MemTable& personel = context.DataModul.PersonelTable;
    if (personel.editing()) personel.post();
    saveTableFile(personel, personelPath(context), ui);
}

void listUsersOnDevice(DeviceControl& cc, std::int32_t m, MemTable& tampon, Ui& ui) {
    ProgressScope progress(ui);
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
    std::int64_t listed = 0;
    while (cc.FetchUser(m, user)) {
        ui.showProgress(kKullanicilarOkunuyor, ++listed, 0);
        if (ui.cancelled()) throw Error("Cihazdaki kullanıcıların listesi iptal edildi");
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
    std::int64_t ticked = 0;
    for (tampon.first(); !tampon.eof(); tampon.next()) ticked += tampon.asInteger("Secim") == 1;

    // The templates are read first, with the terminal held; then written in one batch.
    const std::string device = currentDeviceName(context.DataModul.CihazTable);
    std::vector<CopiedEnrolment> copied;
    copied.reserve(static_cast<std::size_t>(ticked));
    namingDevice(device, [&] {
        ProgressScope progress(ui);
        TerminalLock lock(cc, m);
        std::int64_t done = 0;
        for (tampon.first(); !tampon.eof(); tampon.next()) {
            if (tampon.asInteger("Secim") != 1) continue;
            ui.showProgress(kParmakIzleriAliniyor, done, ticked);
            if (ui.cancelled()) {
                outcome.cancelledAt = done;
                break;
            }
            ++done;
            CopiedEnrolment c;
            c.enrolment = {tampon.asInteger("PersonelNo"), tampon.asInteger("BackupInt")};
            c.kartNo = tampon.asInteger("KartNo");
            c.yetki = tampon.asInteger("Yetki");
            c.izinDurum = tampon.asInteger("IzinDurum");
            std::int32_t privilege = 0;
            if (!cc.ReadEnrollment(m, c.enrolment.person, m, c.enrolment.backup, privilege, c.templ,
                                   c.password)) {
                outcome.notRead.push_back(c.enrolment);
                continue;
            }
            copied.push_back(std::move(c));
        }
        ui.showProgress(kParmakIzleriAliniyor, done, ticked);
        lock.release();
    });

    // Emptying card numbers or passwords that only the PC has is asked about first, once.
    const std::set<std::int32_t> losing = personsLosingValues(personel, copied);
    const bool keepPcValues =
        !losing.empty() &&
        !ui.confirmDefaultNo(
            "UYARI", std::to_string(losing.size()) +
                         " kişinin bilgisayardaki kart numarası ya da şifresi cihazda yok. "
                         "Bilgisayardaki bu değerler silinip cihazdaki boş değerler mi yazılsın?"
                         "\rHayır: bilgisayardaki kart numaraları ve şifreler korunur, parmak "
                         "izleri ve diğer bilgiler kopyalanır.");

    // The template files first: a batch that cannot be written leaves every row as it was.
    {
        ProgressScope progress(ui);
        // Texts made, files written, files renamed: three steps for each copied enrolment.
        const auto total = static_cast<std::int64_t>(copied.size() * 3);
        std::vector<FileContent> files;
        files.reserve(copied.size());
        for (const CopiedEnrolment& c : copied) {
            if (files.size() % 256 == 0)
                ui.showProgress(kParmakIzleriYaziliyor, static_cast<std::int64_t>(files.size()),
                                total);
            files.push_back({templateFilePath(context, c.enrolment.person, c.enrolment.backup),
                             templateFileText(c.templ)});
        }
        writeFilesAtomically(files, [&](std::size_t done) {
            ui.showProgress(kParmakIzleriYaziliyor, static_cast<std::int64_t>(files.size() + done),
                            total);
        });
    }
    {
        RowWalk walk(personel);
        for (const CopiedEnrolment& c : copied) storePerson(personel, c, keepPcValues);
    }
    outcome.copied = static_cast<int>(copied.size());
    saveTableFile(personel, personelPath(context), ui);

    // One message at the end: what was copied, what was kept, a cancel, what could not be read.
    std::set<std::int32_t> persons;
    for (const CopiedEnrolment& c : copied) persons.insert(c.enrolment.person);
    std::string summary = std::to_string(persons.size()) + " kişinin " +
                          std::to_string(copied.size()) +
                          " parmak izi kaydı cihazdan bilgisayara kopyalandı.";
    if (!losing.empty())
        summary += "\r" + std::to_string(losing.size()) +
                   (keepPcValues ? " kişinin bilgisayardaki kart numarası ve şifresi korundu."
                                 : " kişinin kart numarası ya da şifresi cihazdaki gibi "
                                   "boşaltıldı.");
    if (outcome.cancelledAt >= 0)
        summary += "\rKopyalama iptal edildi: " + withThousands(ticked) + " kayıttan " +
                   withThousands(outcome.cancelledAt) +
                   " tanesi işlendi; okunanlar kopyalandı ve liste kaydedildi.";
    if (!outcome.notRead.empty())
        summary +=
            "\rŞu kayıtlar cihazdan okunamadı ve kopyalanmadı: " + listOf(outcome.notRead) + ".";
    ui.showMessage(aboutDevice(device, summary));
    return outcome;
}

SendOutcome sendUsersToDevice(ProgramContext& context, DeviceControl& cc, std::int32_t m, Ui& ui) {
    TerminalSession session(cc, m);
    requirePersonnelLoaded(context);
    MemTable& personel = context.DataModul.PersonelTable;
    SendOutcome outcome;
    std::int64_t ticked = 0, done = 0;
    for (personel.first(); !personel.eof(); personel.next())
        ticked += personel.asInteger("Secim") == 1;
    const std::string device = currentDeviceName(context.DataModul.CihazTable);
    namingDevice(device, [&] {
        {
            // The progress is closed before the end message, which must not stand over it.
            ProgressScope progress(ui);
            sendTickedPersons(context, cc, m, ui, session, ticked, done, outcome);
        }
        session.close();
    });

    std::string message = std::to_string(outcome.written) + " parmak izi kaydı cihaza yazıldı.";
    if (outcome.cancelled)
        message += "\nGönderme iptal edildi: " + withThousands(ticked) + " kişiden " +
                   withThousands(done) + " tanesine gelindi.";
    if (!outcome.refused.empty()) {
        message += "\nCihazın kabul etmediği kayıtlar: " + listOf(outcome.refused) + ".";
        // The whole list, each refusal with its device, in the log; the message stays short.
        std::vector<std::string> lines{aboutDevice(device, message.substr(0, message.find('\n')))};
        for (const Enrolment& e : outcome.refused)
            lines.push_back(aboutDevice(device, "personel " + std::to_string(e.person) +
                                                    ", parmak " + std::to_string(e.backup) +
                                                    " kabul edilmedi."));
        try {
            appendCommandLog(context, "Cihazlara Gönder", lines);
            message += " Tam liste Aktarim.log dosyasında.";
        } catch (const Error& e) {
            message += " Tam liste Aktarim.log dosyasına yazılamadı: " + withFullStop(e.what());
        }
    }
    if (!outcome.withoutFiles.empty()) {
        message +=
            "\nParmak izi dosyası olmayan personel: " +
            shortList(outcome.withoutFiles, [](std::int32_t p) { return std::to_string(p); }) + ".";
    }
    ui.showMessage(aboutDevice(device, message));
    return outcome;
}

}  // namespace kestrova
