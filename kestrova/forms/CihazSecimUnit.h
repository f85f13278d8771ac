#pragma once
// The device picker TCihazSecimForm ("Cihaz Seçimi"): the device list with its number and name.
// Its grid shares the device table's current row, so the row the operator focuses stays current
// after the picker closes; "İptal" puts back the row that was current before. The caller sets the
// OK button's caption.

#include <QDialog>
#include <QPushButton>
#include <QTableView>

#include "data/MemTable.h"

namespace kestrova {

class MemTableModel;

class TCihazSecimForm : public QDialog {
    Q_OBJECT
  public:
    TCihazSecimForm(MemTable& cihazTable, QWidget* parent = nullptr);

    // Shows the picker modally with `okCaption` on its first button; true for OK.
    bool choose(const QString& okCaption);

    QPushButton* GonderButon;

  private:
    MemTable& table_;
    QTableView* CihazGrid;
    MemTableModel* model_;
};

}  // namespace kestrova
