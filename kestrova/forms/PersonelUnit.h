#pragma once
// The personnel window TPersonelForm ("Personel Kayıtları"): the personnel list edited in place,
// its navigator, the save button, the selection commands, and the two transfers with a terminal
// ("Cihazdan Al", "Cihazlara Gönder") through the window's own device-control component.

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <optional>

#include "device/DeviceControl.h"
#include "program/ProgramContext.h"
#include "program/Ui.h"

namespace kestrova {

class MemTableModel;
class TCihazSecimForm;
class TPersonelSecimForm;

class TPersonelForm : public QDialog {
    Q_OBJECT
  public:
    // `cc` is the window's own component; `picker` is the shared device picker.
    TPersonelForm(ProgramContext& context, DeviceControl& cc, Ui& ui, TCihazSecimForm* picker,
                  QWidget* parent = nullptr);

    TPersonelSecimForm* personelSecimForm() const { return secimForm_; }

    void KaydetButonClick();

  protected:
    // Not while a command waits on the terminal: the window closes when it has ended.
    void done(int result) override;
    // Says above the list why it is empty or incomplete, when it is.
    void showEvent(QShowEvent* event) override;

  public:
    void AlButonClick();
    void GonderButonClick();

  private:
    // True when the grid shows the current person chosen (or the list is empty); otherwise says
    // so: a command on the current person never acts on a row the search hides.
    bool shownPersonChosen();
    // Changes not saved are saved or thrown away, as the operator answers: true to close.
    bool changesSettled();
    // Shows the device picker with `caption` and connects to the chosen device: its machine
    // number, or no value when nothing was chosen or the connection failed (already said).
    std::optional<std::int32_t> pickAndConnect(const QString& caption);
    QPushButton* navigatorButton(const char* name, const QString& text, const QString& tip,
                                 QKeyCombination key);

    ProgramContext& context_;
    DeviceControl& cc_;
    Ui& ui_;
    TCihazSecimForm* picker_;
    TPersonelSecimForm* secimForm_;
    QLabel* DurumLabel;
    QTableView* PersonelGrid;
    MemTableModel* model_;
    class GridSortFilter* rows_;
    class GridSearch* PersonelArama;
};

}  // namespace kestrova
