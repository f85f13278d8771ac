#pragma once
// The users-on-device dialog TPersonelSecimForm ("Cihazdaki Personeller"): every enrolment on
// the connected terminal, ticked; "Seçilenleri Bilgisayara Kopyala" copies the ticked ones with
// their templates to the PC and closes; "İptal" closes without copying.

#include <QDialog>
#include <QPushButton>
#include <QTableView>

#include "device/DeviceControl.h"
#include "program/ProgramContext.h"
#include "program/Ui.h"

namespace kestrova {

class MemTableModel;

class TPersonelSecimForm : public QDialog {
    Q_OBJECT
  public:
    TPersonelSecimForm(ProgramContext& context, DeviceControl& cc, Ui& ui,
                       QWidget* parent = nullptr);

    // The machine number of the connected terminal; set by the opener, which also fills the list
    // (listUsersOnDevice) before showing it.
    std::int32_t AktifMakineNo = 0;

    void GonderButonClick();

  protected:
    // Not while a command waits on the terminal: the window closes when it has ended.
    void done(int result) override;

  private:
    ProgramContext& context_;
    DeviceControl& cc_;
    Ui& ui_;
    QTableView* PerTamponGrid;
    MemTableModel* model_;
};

}  // namespace kestrova
