/*
 * Shows the personnel buffer table in a modal grid where the operator ticks rows, then hands over
 * to copyUsersFromDevice() to bring them to the computer. The rows must already be in the buffer,
 * as the form only displays them. The copy runs under a BusyWindow, and done() refuses to close
 * the dialog for as long as that lasts, so the two methods have to be changed together.
 */
#include "forms/PersonelSecimUnit.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QVBoxLayout>

#include "forms/PersonnelGrid.h"
#include "personnel/PersonnelCommands.h"
#include "support/Error.h"
#include "widgets/BusyWindow.h"
#include "widgets/Guarded.h"
#include "widgets/MemTableModel.h"
#include "widgets/ScreenFit.h"

namespace kestrova {

TPersonelSecimForm::TPersonelSecimForm(ProgramContext& context, DeviceControl& cc, Ui& ui,
                                       QWidget* parent)
    : QDialog(parent), context_(context), cc_(cc), ui_(ui) {
    setObjectName(QStringLiteral("PersonelSecimForm"));
    setWindowTitle(QStringLiteral("Cihazdaki Personeller"));
    setModal(true);
    resize(560, 380);
    MemTable& tampon = context_.DataModul.PersonelTampon;
    // "Parmak List." shows the enrolment's backup (finger slot) number.
    model_ = new MemTableModel(
        tampon,
        {{"v_PerTamponRecId", "RecId", "RecId", Display::Number, {}, false, true},
         {"v_PerTamponPersonelNo", "Personel No", "PersonelNo", Display::Number},
         {"v_PerTamponKartNo", "Kart No", "KartNo", Display::Number},
         {"v_PerTamponYetki", "Yetki", "Yetki", Display::ValueList, kYetkiler},
         {"v_PerTamponSifre", "Şifre", "Sifre", Display::Masked},
         {"v_PerTamponIzinDurum", "İzin Durumu", "IzinDurum", Display::ValueList, kIzinDurumlari},
         {"v_PerTamponBackup", "Parmak List.", "BackupInt", Display::Number},
         {"v_PerTamponSecim", "Seçim", "Secim", Display::Check, {}, true}},
        this);
    // Posts the row at each tick instead of leaving it in edit until the operator moves to another
    // row.
    model_->setOnCheckChanged([&tampon](int) { tampon.post(); });
    PerTamponGrid = new QTableView;
    PerTamponGrid->setObjectName(QStringLiteral("PerTamponGrid"));
    bindGrid(PerTamponGrid, model_);
    PerTamponGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    addSelectionMenu(PerTamponGrid, tampon, ui_);

    auto* copy = new QPushButton(QStringLiteral("Seçilenleri Bilgisayara &Kopyala"));
    copy->setObjectName(QStringLiteral("GonderButon"));
    auto* cancel = new QPushButton(QStringLiteral("İ&ptal"));
    cancel->setObjectName(QStringLiteral("IptalButon"));
    connect(copy, &QPushButton::clicked, this, &TPersonelSecimForm::GonderButonClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = buttonRow(copy, cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PerTamponGrid);
    layout->addLayout(buttons);
    keepOnScreen(this);
}

void TPersonelSecimForm::GonderButonClick() {
    {
        // The inner block ends the busy state before accept() is called. Without it done() would
        // still see the window as busy, ignore the call and leave the dialog open.
        const BusyWindow busy(this, {model_});
        runGuarded(ui_, [&] { copyUsersFromDevice(context_, cc_, AktifMakineNo, ui_); });
    }
    // Reached after a guarded failure as well, so the dialog closes whether or not the copy
    // succeeded.
    accept();
}

void TPersonelSecimForm::done(int result) {
    // Accept and reject both end up in done(), so this one test holds off the buttons, Esc and the
    // close box alike while the copy is using the table.
    if (BusyWindow::isBusy(this)) return;
    QDialog::done(result);
}

}  // namespace kestrova
