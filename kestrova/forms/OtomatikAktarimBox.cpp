#include "forms/OtomatikAktarimBox.h"

#include <QSignalBlocker>

#include "transfer/RunLog.h"
#include "widgets/Guarded.h"

namespace kestrova {
namespace {

#ifdef _WIN32
constexpr bool kTaskScheduler = true;
#else
constexpr bool kTaskScheduler = false;
#endif

}  // namespace

OtomatikAktarimBox::OtomatikAktarimBox(ProgramContext& context, Ui& ui,
                                       std::function<bool()> backups, QWidget* parent)
    : QGroupBox(parent), context_(context), ui_(ui), backups_(std::move(backups)) {
    setObjectName(QStringLiteral("OtomatikAktarimBox"));
    OtomatikBox = new QCheckBox(QStringLiteral("Otomatik aktarım"), this);
    OtomatikBox->setObjectName(QStringLiteral("OtomatikBox"));
    OtomatikBox->setProperty("styleRole", QStringLiteral("label"));
    OtomatikBox->setGeometry(10, 0, 130, 20);

    GunlukRadio = new QRadioButton(QStringLiteral("Her gün saat"), this);
    GunlukRadio->setObjectName(QStringLiteral("GunlukRadio"));
    GunlukRadio->setGeometry(8, 22, 104, 21);
    SaatEdit = new QTimeEdit(this);
    SaatEdit->setObjectName(QStringLiteral("SaatEdit"));
    SaatEdit->setDisplayFormat(QStringLiteral("HH:mm"));
    SaatEdit->setGeometry(114, 22, 70, 21);

    AralikRadio = new QRadioButton(QStringLiteral("Her"), this);
    AralikRadio->setObjectName(QStringLiteral("AralikRadio"));
    AralikRadio->setGeometry(8, 46, 50, 21);
    AralikEdit = new QSpinBox(this);
    AralikEdit->setObjectName(QStringLiteral("AralikEdit"));
    AralikEdit->setRange(1, 1440);
    AralikEdit->setSuffix(QStringLiteral(" dakikada bir"));
    AralikEdit->setGeometry(60, 46, 124, 21);

    SonAktarimLabel = new QLabel(this);
    SonAktarimLabel->setObjectName(QStringLiteral("SonAktarimLabel"));
    SonAktarimLabel->setWordWrap(true);
    SonAktarimLabel->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    SonAktarimLabel->setGeometry(8, 70, 178, 50);

    CrontabEdit = new QLineEdit(this);
    CrontabEdit->setObjectName(QStringLiteral("CrontabEdit"));
    CrontabEdit->setReadOnly(true);
    CrontabEdit->setToolTip(QStringLiteral("Bu satırı \"crontab -e\" ile ekleyin"));
    CrontabEdit->setGeometry(8, 120, 178, 21);
    CrontabEdit->setVisible(!kTaskScheduler);

    connect(OtomatikBox, &QCheckBox::toggled, this, [this] { apply(); });
    connect(GunlukRadio, &QRadioButton::toggled, this, [this](bool on) {
        if (on) apply();
    });
    connect(AralikRadio, &QRadioButton::toggled, this, [this](bool on) {
        if (on) apply();
    });
    connect(SaatEdit, &QTimeEdit::editingFinished, this, [this] { apply(); });
    connect(AralikEdit, &QSpinBox::editingFinished, this, [this] { apply(); });
    load();
}

TransferSchedule OtomatikAktarimBox::shown() const {
    TransferSchedule schedule;
    schedule.enabled = OtomatikBox->isChecked();
    schedule.daily = !AralikRadio->isChecked();
    schedule.hour = SaatEdit->time().hour();
    schedule.minute = SaatEdit->time().minute();
    schedule.intervalMinutes = AralikEdit->value();
    schedule.backups = backups_();
    return schedule;
}

void OtomatikAktarimBox::show(const TransferSchedule& schedule) {
    const QSignalBlocker a(OtomatikBox), b(GunlukRadio), c(AralikRadio), d(SaatEdit), e(AralikEdit);
    OtomatikBox->setChecked(schedule.enabled);
    GunlukRadio->setChecked(schedule.daily);
    AralikRadio->setChecked(!schedule.daily);
    SaatEdit->setTime(QTime(schedule.hour, schedule.minute));
    AralikEdit->setValue(schedule.intervalMinutes);
    for (QWidget* w :
         std::initializer_list<QWidget*>{GunlukRadio, SaatEdit, AralikRadio, AralikEdit})
        w->setEnabled(schedule.enabled);
    showCrontab(schedule);
}

void OtomatikAktarimBox::showCrontab(const TransferSchedule& schedule) {
    CrontabEdit->setText(schedule.enabled ? QString::fromStdString(crontabLine(
                                                schedule, aktarProgramPath(),
                                                aktarArguments(context_, schedule.backups)))
                                          : QString());
    CrontabEdit->setCursorPosition(0);
}

void OtomatikAktarimBox::load() {
    TransferSchedule schedule = readSchedule(context_);
    if (kTaskScheduler) {
        // What is scheduled is what the system holds; a scheduler that keeps no trigger (Wine)
        // leaves the details to the settings file.
        runGuarded(ui_, [&] {
            const auto xml = readScheduledTask(kScheduledTaskName);
            schedule.enabled = xml.has_value();
            if (xml)
                if (const auto held = scheduleOfTaskXml(*xml)) schedule = *held;
        });
    }
    show(schedule);
    const auto last = lastUnattendedRun(context_);
    // The start of the last run and its result; the whole block's times in the tool tip.
    SonAktarimLabel->setText(
        last ? QString::fromStdString(
                   "Son otomatik: " + last->when.substr(0, last->when.find(" - ")) + "\n" +
                   last->result)
             : QStringLiteral("Henüz otomatik aktarım yapılmadı."));
    SonAktarimLabel->setToolTip(last ? QString::fromStdString(last->when + "\n" + last->result)
                                     : QString());
}

void OtomatikAktarimBox::apply() {
    const TransferSchedule schedule = shown();
    runGuarded(ui_, [&] {
        saveSchedule(context_, schedule);
        if (kTaskScheduler) {
            if (schedule.enabled)
                registerScheduledTask(kScheduledTaskName,
                                      scheduledTaskXml(schedule, aktarProgramPath(),
                                                       aktarArguments(context_, schedule.backups),
                                                       context_.ProgramFolder));
            else
                removeScheduledTask(kScheduledTaskName);
        }
    });
    show(schedule);
}

}  // namespace kestrova
