#pragma once
// The date and time dialog TZamanAyarForm ("Tarih / Saat Ayarla"): the terminal's clock as read
// when the dialog opened (or read back after a save) beside the PC's clock, refreshed twice a
// second, and "Tarih ve Saati Kaydet" to set the terminal's clock from the PC's. The opener
// connects; the dialog disconnects when it closes.

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <string>

#include "device/DeviceControl.h"
#include "program/Ui.h"

namespace kestrova {

class TZamanAyarForm : public QDialog {
    Q_OBJECT
  public:
    TZamanAyarForm(DeviceControl& cc, Ui& ui, QWidget* parent = nullptr);

    // The machine number of the connected terminal; set by the opener before showing.
    std::int32_t AktifMakineNo = 0;
    std::string AktifCihaz;  // the device's name, for what the dialog says

    void KaydetButonClick();
    void Timer1Timer();

    QLineEdit* TarihSaatEdit;
    QLabel* SaatLabel;
    QTimer* Timer1;

  protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

  private:
    DeviceControl& cc_;
    Ui& ui_;
};

}  // namespace kestrova
