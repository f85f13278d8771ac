/*
 * Shows the terminal's clock beside the PC's and sets the first from the second. Before showing,
 * the opener connects and fills AktifMakineNo and AktifCihaz, which the calls to the terminal and
 * the messages use. showEvent starts Timer1 and reads the terminal once; from then on only the
 * PC's time moves, until KaydetButonClick puts a new terminal time in the field. done ends both
 * the timer and the connection.
 */
#include "forms/ZamanAyarUnit.h"
#include "device/DeviceNames.h"

#include <QGridLayout>
#include <QShowEvent>

#include "devices/DeviceClock.h"
#include "support/Error.h"
#include "widgets/BusyWindow.h"
#include "widgets/Guarded.h"
#include "widgets/ScreenFit.h"

namespace kestrova {

TZamanAyarForm::TZamanAyarForm(DeviceControl& cc, Ui& ui, QWidget* parent)
    : QDialog(parent), cc_(cc), ui_(ui) {
    setObjectName(QStringLiteral("ZamanAyarForm"));
    setWindowTitle(QStringLiteral("Tarih / Saat Ayarla"));
    setModal(true);
    auto* terminalLabel = new QLabel(QStringLiteral("Cihazın Tarih ve Saati : "));
    auto* pcLabel = new QLabel(QStringLiteral("Bilgisayarın Tarih ve Saati : "));
    for (QLabel* label : {terminalLabel, pcLabel})
        label->setProperty("styleRole", QStringLiteral("label"));
    TarihSaatEdit = new QLineEdit;
    TarihSaatEdit->setObjectName(QStringLiteral("TarihSaatEdit"));
    TarihSaatEdit->setReadOnly(true);
    TarihSaatEdit->setMinimumWidth(200);
    SaatLabel = new QLabel;
    SaatLabel->setObjectName(QStringLiteral("SaatLabel"));
    SaatLabel->setProperty("styleRole", QStringLiteral("label"));
    auto* save = new QPushButton(QStringLiteral("Tarih ve Saati &Kaydet"));
    save->setObjectName(QStringLiteral("KaydetButon"));
    auto* close = new QPushButton(QStringLiteral("K&apat"));
    close->setObjectName(QStringLiteral("KapatButon"));
    connect(save, &QPushButton::clicked, this, &TZamanAyarForm::KaydetButonClick);
    // accept leads to done, so this button also stops the timer and disconnects.
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    // Enter closes: the terminal's clock is set only by the button itself (a click, Alt+K).
    save->setAutoDefault(false);
    close->setDefault(true);

    // Made stopped; it runs only from showEvent to done.
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(500);
    connect(Timer1, &QTimer::timeout, this, &TZamanAyarForm::Timer1Timer);

    auto* layout = new QGridLayout(this);
    layout->addWidget(terminalLabel, 0, 0, Qt::AlignRight);
    layout->addWidget(TarihSaatEdit, 0, 1);
    layout->addWidget(pcLabel, 1, 0, Qt::AlignRight);
    layout->addWidget(SaatLabel, 1, 1);
    layout->addWidget(save, 2, 0);
    layout->addWidget(close, 2, 1, Qt::AlignRight);
    keepOnScreen(this);
}

void TZamanAyarForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A spontaneous event comes from the window system, as when a minimized window is restored.
    // Going on would read the terminal again.
    if (event->spontaneous()) return;
    Timer1->start();
    // The first tick comes only after 500 ms; until then the label would be empty or show the time
    // of the last opening.
    Timer1Timer();
    TarihSaatEdit->clear();  // never another terminal's time when this read fails
    runGuarded(ui_, [&] {
        TarihSaatEdit->setText(QString::fromStdString(formatTerminalTime(
            namingDevice(AktifCihaz, [&] { return readDeviceClock(cc_, AktifMakineNo); }))));
    });
}

// Reads the PC's clock anew each time instead of counting, so a change to that clock shows at the
// next tick.
void TZamanAyarForm::Timer1Timer() {
    SaatLabel->setText(QString::fromStdString(formatPcTime(localNow())));
}

// The field is emptied first and filled with the time setDeviceClockFromPc returns. An error
// leaves it empty and skips the success message.
void TZamanAyarForm::KaydetButonClick() {
    const BusyWindow busy(this, {});
    runGuarded(ui_, [&] {
        TarihSaatEdit->clear();
        TarihSaatEdit->setText(QString::fromStdString(formatTerminalTime(
            namingDevice(AktifCihaz, [&] { return setDeviceClockFromPc(cc_, AktifMakineNo); }))));
        ui_.showMessage(aboutDevice(AktifCihaz, kTarihSaatGuncellendi));
    });
}

void TZamanAyarForm::done(int result) {
    // However the dialog closes, the clock stops and the terminal's connection is closed.
    Timer1->stop();
    // Guarded so that an error while disconnecting does not keep QDialog::done from closing the
    // dialog.
    runGuarded(ui_, [&] { cc_.Disconnect(); });
    QDialog::done(result);
}

}  // namespace kestrova
