/*
 * Keeps a small group of controls in step with the schedule that the system's scheduler holds. A
 * change by the operator runs apply(), which installs or removes the schedule, saves the settings
 * and then calls load(); load() reads the scheduler again and puts the result on the frame through
 * show(). The scheduler therefore has the last word, and a cancelled or failed change falls back
 * to what is really installed. shownLast_ is the state both directions share: it lets apply()
 * ignore signals that changed nothing.
 */
#include "forms/OtomatikAktarimBox.h"

#include <QInputDialog>
#include <QLineEdit>
#include <QSignalBlocker>

#include "transfer/ScheduleRunLog.h"
#include "transfer/ScheduledTask.h"
#include "widgets/FittedText.h"
#include "widgets/Guarded.h"

namespace kestrova {
namespace {

#ifdef _WIN32
constexpr bool kTaskScheduler = true;
#else
constexpr bool kTaskScheduler = false;
#endif

constexpr const char* kYalnizYeni = "Yalnızca yeni kayıtları okur.";

// From 60 minutes up the interval must be whole hours, because the division drops the rest: 30
// gives "30 dakikada bir" and 120 gives "2 saatte bir", but 90 would read as one hour.
QString intervalText(int minutes) {
    return minutes < 60 ? QStringLiteral("%1 dakikada bir").arg(minutes)
                        : QStringLiteral("%1 saatte bir").arg(minutes / 60);
}

std::optional<SecretText> askPasswordInDialog(QWidget* parent, const std::string& account) {
    bool ok = false;
    QString text = QInputDialog::getText(
        parent, QStringLiteral("Otomatik aktarım"),
        QString::fromStdString(
            "Otomatik aktarımın oturum kapalıyken de çalışması için Windows hesabınızın (" +
            account +
            ") parolasını girin. Parolayı Windows Görev Zamanlayıcı saklar, Kestrova saklamaz.\n"
            "Boş bırakırsanız aktarım yalnızca oturumunuz açıkken çalışır."),
        QLineEdit::Password, QString(), &ok);
    // The password's texts are wiped here; what remains is the one held until the task is
    // registered.
    QByteArray utf8 = text.toUtf8();
    std::optional<SecretText> password;
    // Cancel leaves the optional without a value, while OK on a blank field gives an empty secret.
    // passwordForTask() relies on the difference: the first stops the change, the second registers
    // the task without a password.
    if (ok) password.emplace(utf8.constData(), static_cast<std::size_t>(utf8.size()));
    wipe(utf8.data(), static_cast<std::size_t>(utf8.size()));
    // QString counts in QChar units, so the length is multiplied to cover all bytes; the UTF-8
    // buffer above is already counted in bytes.
    wipe(text.data(), static_cast<std::size_t>(text.size()) * sizeof(QChar));
    return password;
}

}  // namespace

OtomatikAktarimBox::OtomatikAktarimBox(ProgramContext& context, Ui& ui, QWidget* parent)
    : QGroupBox(parent), context_(context), ui_(ui) {
    setObjectName(QStringLiteral("OtomatikAktarimBox"));
    // passwordForTask() asks through this public member, so another source of the password can be
    // put in place of the dialog.
    askPassword = [this](const std::string& account) { return askPasswordInDialog(this, account); };
    OtomatikBox = new QCheckBox(QStringLiteral("&Otomatik aktarım"), this);
    OtomatikBox->setObjectName(QStringLiteral("OtomatikBox"));
    OtomatikBox->setProperty("styleRole", QStringLiteral("label"));
    OtomatikBox->setGeometry(10, 0, 130, 20);

    GunlukRadio = new QRadioButton(QStringLiteral("Her &gün saat"), this);
    GunlukRadio->setObjectName(QStringLiteral("GunlukRadio"));
    GunlukRadio->setGeometry(8, 22, 104, 21);
    SaatEdit = new QTimeEdit(this);
    SaatEdit->setObjectName(QStringLiteral("SaatEdit"));
    SaatEdit->setDisplayFormat(QStringLiteral("HH:mm"));
    SaatEdit->setGeometry(114, 22, 70, 21);

    AralikRadio = new QRadioButton(QStringLiteral("&Her"), this);
    AralikRadio->setObjectName(QStringLiteral("AralikRadio"));
    AralikRadio->setGeometry(8, 46, 50, 21);
    AralikCombo = new QComboBox(this);
    AralikCombo->setObjectName(QStringLiteral("AralikCombo"));
    // The minutes are kept as item data: shown() reads them and show() searches for them, so the
    // caption serves display only.
    for (const int minutes : kScheduleIntervals)
        AralikCombo->addItem(intervalText(minutes), minutes);
    AralikCombo->setGeometry(60, 46, 124, 21);

    NotLabel = new QLabel(this);
    NotLabel->setObjectName(QStringLiteral("NotLabel"));
    NotLabel->setWordWrap(true);
    NotLabel->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    QFont small = NotLabel->font();
    small.setPixelSize(11);
    NotLabel->setFont(small);
    NotLabel->setGeometry(8, 68, 178, 28);

    SonAktarimLabel = new QLabel(this);
    SonAktarimLabel->setObjectName(QStringLiteral("SonAktarimLabel"));
    SonAktarimLabel->setWordWrap(true);
    SonAktarimLabel->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    SonAktarimLabel->setGeometry(8, 97, 178, 45);

    connect(OtomatikBox, &QCheckBox::toggled, this, [this] { apply(); });
    // Choosing one radio button switches the other off, and both then report. Acting only on the
    // one switched on gives a single apply() for each change.
    connect(GunlukRadio, &QRadioButton::toggled, this, [this](bool on) {
        if (on) apply();
    });
    connect(AralikRadio, &QRadioButton::toggled, this, [this](bool on) {
        if (on) apply();
    });
    // Comes on Enter or when the focus leaves, not at each digit, so a half-typed time is not
    // installed.
    connect(SaatEdit, &QTimeEdit::editingFinished, this, [this] {
        if (OtomatikBox->isChecked()) apply();
    });
    // This signal comes only from a choice by the operator, not from setCurrentIndex().
    connect(AralikCombo, qOverload<int>(&QComboBox::activated), this, [this] { apply(); });
    // Gives the frame a defined state and shownLast_ a first value before load() is called.
    show(TransferSchedule{}, false);
}

TransferSchedule OtomatikAktarimBox::shown() const {
    TransferSchedule schedule;
    schedule.enabled = OtomatikBox->isChecked();
    schedule.daily = !AralikRadio->isChecked();
    schedule.hour = SaatEdit->time().hour();
    schedule.minute = SaatEdit->time().minute();
    schedule.intervalMinutes = AralikCombo->currentData().toInt();
    return schedule;
}

void OtomatikAktarimBox::show(const TransferSchedule& schedule, bool runsLoggedOff) {
    // The setters below would otherwise fire the connected signals and run apply() while the frame
    // is only half filled. Blocking lasts until the method returns.
    const QSignalBlocker a(OtomatikBox), b(GunlukRadio), c(AralikRadio), d(SaatEdit),
        e(AralikCombo);
    shownLast_ = schedule;
    // Has to hold the interval as the combo box will show it. If a stored 25 were shown as 30,
    // shown() would return 30, and comparing it with 25 would look like a change the operator
    // never made.
    shownLast_.intervalMinutes = nearestScheduleInterval(schedule.intervalMinutes);
    OtomatikBox->setChecked(schedule.enabled);
    GunlukRadio->setChecked(schedule.daily);
    AralikRadio->setChecked(!schedule.daily);
    SaatEdit->setTime(QTime(schedule.hour, schedule.minute));
    AralikCombo->setCurrentIndex(
        AralikCombo->findData(nearestScheduleInterval(schedule.intervalMinutes)));
    for (QWidget* w :
         std::initializer_list<QWidget*>{GunlukRadio, SaatEdit, AralikRadio, AralikCombo})
        w->setEnabled(schedule.enabled);
    // Takes back the lock that showUnrepresented() may have set; the loop above covers the other
    // four controls but not this one.
    OtomatikBox->setEnabled(true);

    // What a scheduled run reads, and when it can run.
    QString note = QString::fromUtf8(kYalnizYeni);
    QString tip = QStringLiteral(
        "Zamanlanmış aktarım cihazlardan yalnızca henüz okunmamış kayıtları alır; "
        "\"Cihazlardan yedekleri al\" yalnızca elle başlatılan aktarımda geçerlidir.");
    // With a task scheduler, an active schedule says whether it runs while logged off, and an
    // inactive one announces the password question. Elsewhere only an active schedule adds to the
    // basic note.
    if (schedule.enabled && kTaskScheduler) {
        note += runsLoggedOff ? QStringLiteral(" Oturum kapalıyken de çalışır.")
                              : QStringLiteral(" Yalnızca oturum açıkken çalışır.");
        tip += runsLoggedOff ? QStringLiteral(
                                   "\nWindows parolanız değişirse kutuyu kaldırıp yeniden "
                                   "işaretleyin ve yeni parolayı girin.")
                             : QStringLiteral(
                                   "\nOturum kapalıyken de çalışması için kutuyu kaldırıp "
                                   "yeniden işaretleyin ve Windows parolanızı girin.");
    } else if (kTaskScheduler) {
        note = QStringLiteral("Yalnızca yeni kayıtları okur; Windows parolanız sorulur.");
        tip += QStringLiteral(
            "\nParolanızla görev oturum kapalıyken de çalışır; parolasız yalnızca oturumunuz "
            "açıkken çalışır.");
    } else if (schedule.enabled) {
        note += QStringLiteral(" crontab'a eklendi.");
    }
    NotLabel->setText(note);
    NotLabel->setToolTip(tip);
}

void OtomatikAktarimBox::showUnrepresented(const std::string& line) {
    // The times of the entry, as cron reads them: the first five fields.
    std::string times;
    std::size_t at = 0;
    for (int field = 0; field < 5 && at < line.size(); ++field) {
        const std::size_t start = line.find_first_not_of(" \t", at);
        if (start == std::string::npos) break;
        // The search gives npos when the field runs to the end of the line, and the minimum turns
        // that into the line's length. For "0 7 * * * prog" the loop collects "0 7 * * *" and
        // stops before the command; runs of blanks shrink to one space.
        at = std::min(line.find_first_of(" \t", start), line.size());
        times += (times.empty() ? "" : " ") + line.substr(start, at - start);
    }
    // The tick box is locked too, since any change here would run apply() and replace or remove
    // the entry written by hand.
    for (QWidget* w : std::initializer_list<QWidget*>{OtomatikBox, GunlukRadio, SaatEdit,
                                                      AralikRadio, AralikCombo})
        w->setEnabled(false);
    NotLabel->setText(QStringLiteral("Elle yazılmış: ") + QString::fromStdString(times) +
                      QStringLiteral(" (burada değiştirilemez)"));
    NotLabel->setToolTip(
        QStringLiteral("crontab'daki giriş bu çerçevenin seçenekleriyle gösterilemiyor; cron onu "
                       "yazıldığı gibi çalıştırıyor:\n") +
        QString::fromStdString(line) +
        QStringLiteral("\nDeğiştirmek ya da kaldırmak için crontab'ı düzenleyin (crontab -e)."));
}

void OtomatikAktarimBox::showLastRun() {
    const auto last = lastScheduledRun(context_);
    // The start of the last run to the minute and its result; the whole block's times in the
    // tool tip.
    // What has no room in the frame ends in "…"; the whole of it is in the tool tip.
    SonAktarimLabel->ensurePolished();
    // The text is fitted to the label's font and inner size, so the style must already have been
    // applied for the measurement to match what is drawn.
    SonAktarimLabel->setText(
        fittedText(last ? QString::fromStdString("Son otomatik: " + last->when.substr(0, 16) +
                                                 "\n" + last->result)
                        : QStringLiteral("Henüz otomatik aktarım yapılmadı."),
                   SonAktarimLabel->font(), SonAktarimLabel->contentsRect().size()));
    SonAktarimLabel->setToolTip(last ? QString::fromStdString(last->when + "\n" + last->result)
                                     : QString());
}

void OtomatikAktarimBox::load() {
    std::string error;
    try {
        loadSchedule();
    } catch (const std::exception& e) {
        error = e.what();
    }
    // An error already said (an unreadable Ayarlar.ini) is not said again at every opening of
    // the page; a new one is.
    if (!error.empty() && error != saidLoadError_) ui_.showError(withFullStop(error));
    // A load without error stores an empty text, so the same error is reported again if it returns
    // after a good load.
    saidLoadError_ = error;
    showLastRun();
}

void OtomatikAktarimBox::loadSchedule() {
    {
        TransferSchedule schedule = readSchedule(context_);
        const bool settingsBackups = scheduleSettingsCarryBackups(context_);
        const auto held = readInstalledSchedule(context_);
        // Whether an entry is installed decides the tick, whatever the settings say. If they say
        // "on" at 07:00 but nothing is installed, the frame shows 07:00 unticked, and the settings
        // are corrected at the end.
        schedule.enabled = held.has_value();
        // An installed entry replaces the times from the settings as well, including the flag just
        // set.
        if (held) schedule = held->schedule;
        show(schedule, held && held->runsLoggedOff);
        // Leaves before the rewriting below, so an entry written by hand is neither reinstalled
        // nor copied into the settings.
        if (held && !held->unrepresented.empty()) {
            showUnrepresented(held->unrepresented);
            return;
        }
        if (held && (held->backups || settingsBackups || !held->current)) {
            // An earlier version's schedule: read the whole log at every run, or started the
            // console program under the one task of every folder.
            installSchedule(context_, schedule, std::nullopt);
            saveSchedule(context_, schedule);
            // Shown again because the reinstallation passed no password: the note must now say
            // that the task runs only while logged on, even if the replaced one did not need that.
            show(schedule, false);
            ui_.showMessage(
                "Otomatik aktarım yeniden kaydedildi: zamanlanmış aktarım artık yalnızca yeni "
                "kayıtları okur" +
                std::string(held->backups || settingsBackups
                                ? " (\"Cihazlardan yedekleri al\" seçeneği kaldırıldı)"
                                : "") +
                (kTaskScheduler ? "; görev yalnızca oturum açıkken çalışır" : "") + ".");
        } else if (settingsBackups || readSchedule(context_).enabled != schedule.enabled) {
            // Only the settings are out of step here, so the scheduler is left untouched.
            saveSchedule(context_, schedule);
        }
    }
}

// The password for the task: no value when the operator cancelled; elsewhere than Windows none
// is needed.
std::optional<std::optional<SecretText>> OtomatikAktarimBox::passwordForTask() {
    // The outer optional says whether to go on, the inner one whether there is a password. This
    // returns a filled outer value around an empty inner one, "go on without a password", which is
    // not the same as std::nullopt.
    if (!kTaskScheduler) return std::optional<SecretText>();
    std::optional<SecretText> password = askPassword(currentAccount());
    if (!password) return std::nullopt;
    // An empty secret becomes "no password" here, so installSchedule() does not receive an empty
    // text as if it were one.
    if (password->empty()) return std::optional<SecretText>();
    return std::optional<std::optional<SecretText>>(std::move(password));
}

void OtomatikAktarimBox::apply() {
    const TransferSchedule schedule = shown();
    if (schedule == shownLast_) return;  // focus left the time box, or the same interval chosen
    runGuarded(ui_, [&] {
        if (!schedule.enabled) {
            removeSchedule(context_);
        } else {
            const auto password = passwordForTask();
            // Leaves only the lambda: load() below still runs and sets the controls back to what
            // is installed.
            if (!password) return;  // cancelled: what was scheduled stays
            installSchedule(context_, schedule, *password);
        }
        // Comes after the scheduler call, so a failed installation or removal throws past it and
        // the settings keep their former content.
        saveSchedule(context_, schedule);
    });
    load();  // the frame shows what the scheduler holds now
}

}  // namespace kestrova
