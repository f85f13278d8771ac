#pragma once
// The add/edit dialog TCihazForm ("Cihaz Ekle / Düzenle"): eight editors over the current row of
// the device table. "Kaydet ve Kapat" (the default button) checks the row, asks about devices
// that share its numbers or address, posts it and saves the device list; "İptal" and the close
// box give the row its former values back (a new device disappears). Created for each use.

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QSpinBox>
#include <optional>

#include "widgets/NumberEditors.h"

#include "devices/DeviceEntryChecks.h"
#include "devices/DeviceList.h"
#include "program/ProgramContext.h"
#include "program/Ui.h"

namespace kestrova {

class TCihazForm : public QDialog {
    Q_OBJECT
  public:
    TCihazForm(ProgramContext& context, Ui& ui, QWidget* parent = nullptr);

    void KaydetButonClick();
    void IptalButonClick();

  protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

  private:
    void showRow();
    void writeRow();

    ProgramContext& context_;
    Ui& ui_;
    int proposedNumber_ = 0;       // the number whose proposed name the name editor may still show
    DeviceRowBefore before_;       // the row as the dialog found it
    bool postedNotSaved_ = false;  // a save posted the row, then failed to write the file
    std::optional<DeviceKeys> storedKeys_;  // the edited row's keys as stored; none for a new row
    NumberBox* CihazNoEdit;
    QLineEdit* CihazAdiEdit;
    NumberBox* MakineNoEdit;
    QComboBox* BaglantiTipiEdit;
    QLineEdit* IPAdresEdit;
    NumberBox* IPPortEdit;
    QLineEdit* ParolaEdit;
    QComboBox* GCDurumEdit;
};

}  // namespace kestrova
