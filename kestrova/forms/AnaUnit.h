#pragma once
// The main window TAnaForm: the pages "Hareketleri Aktar" (transfer grid and "Bilgileri Aktar"),
// "Cihaz Ayarları" (device grid and device commands) and "Ayarlar" (output file, backup option,
// personnel list), and "Kapat". Its creation runs the program's start-up.
// Folder forms/: the window layer, one unit per window over widgets/ and the core; nothing
// below includes from here.

#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "device/DeviceControl.h"
#include "forms/CihazSecimUnit.h"
#include "forms/ZamanAyarUnit.h"
#include "program/ProgramContext.h"
#include "program/Ui.h"
#include "transfer/AttendanceTransfer.h"
#include "widgets/DateBox.h"
#include "widgets/MemTableModel.h"

namespace kestrova {

// "Durdur" once it was pressed, and the question when the window is closed during a run.
inline constexpr const char* kDurduruluyor = "Durduruluyor…";
inline constexpr const char* kKapatmaSorusu =
    "Aktarım sürüyor. Okunmakta olan cihazlar bitince durdurulup program kapatılsın mı?";
inline constexpr const char* kKomutBitinceKapatmaSorusu =
    "Bir cihaz komutu sürüyor. Komut bitince program kapatılsın mı?";

class TransferThread;

// How a run was stopped, in its report.
inline constexpr const char* kDurdurIle = "\"Durdur\" düğmesiyle";
inline constexpr const char* kKapatmaIle = "pencerenin kapatılmasıyla";

class TAnaForm : public QWidget {
    Q_OBJECT
  public:
    // `cc` is the window's device-control component; `dialogs` shows its boxes and dialogs.
    TAnaForm(ProgramContext& context, DeviceControl& cc, Ui& dialogs, QWidget* parent = nullptr);
    ~TAnaForm() override;
    // Makes the control of each terminal a transfer has in hand beside others (the program:
    // controlsInHand). Without one a transfer reads one terminal at a time through `cc`.
    void setControlsInHand(std::function<std::unique_ptr<DeviceControl>()> make) {
        controlsInHand_ = std::move(make);
    }

  protected:
    // While a command runs: asks, without stopping the run, whether to stop it after the device
    // in hand and close then.
    void closeEvent(QCloseEvent* event) override;

  public:
    // Handlers, one per control event.
    void AktarButonClick();
    void TestButonClick();
    void DegistirButonClick();
    void AdresKaydetButonClick();
    void CihazEkleButonClick();
    void CihazDuzenleButonClick();
    void CihazSilButonClick();
    void YetkiliSilButonClick();
    void YedekSilButonClick();
    void ZamanAyarButonClick();

    // The personnel window, opened by "Personel Kayıtları" and made by `make` when it is first
    // asked for (a list of 100,000 persons costs the start nothing); the button is off until
    // it is set.
    void setPersonelForm(std::function<QDialog*()> make);

    // The windows created hidden with the main window and reused.
    TCihazSecimForm* cihazSecimForm() const { return cihazSecimForm_; }
    TZamanAyarForm* zamanAyarForm() const { return zamanAyarForm_; }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    bool stopRequested_ = false;      // "Durdur" pressed, or closing confirmed, during the run
    bool commandRunning_ = false;     // a command that calls the terminals is under way
    bool closeAfterCommand_ = false;  // the operator chose to close once it has ended
    QPointer<QMessageBox> closeQuestion_;
    class FormUi;

    // Runs a command that calls the terminals: one at a time, the other commands off meanwhile,
    // its errors shown; then `finished`, and the window closes when the operator asked for it.
    template <typename Command, typename Finished>
    void runCommand(Command&& command, Finished&& finished);
    template <typename Command>
    void runCommand(Command&& command);
    // The two ends of a command: false when one is under way already.
    bool beginCommand();
    template <typename Finished>
    void endCommand(Finished&& finished);
    // "Durdur", or a close the operator confirmed (`by` says which, for the report): heard at
    // once; the run stops at its next safe point.
    void requestStop(const char* by);
    void askToCloseAfterRun();
    // Where a transfer's outcome is handled once it has ended (no outcome: it failed).
    void transferFinished(const std::optional<TransferOutcome>& outcome);

    void buildTransferPage();
    void buildDevicePage();
    void buildSettingsPage();
    QPushButton* button(QWidget* parent, const char* name, const QString& caption, QRect geometry);
    QLabel* label(QWidget* parent, const char* name, const QString& caption, QRect geometry);
    // Opens the add/edit dialog on the row being edited or inserted.
    void showDeviceDialog();
    // The path in AdresEdit becomes the output file when it may (else the box shows the path in
    // force again); either way the box then shows what is saved and "Kaydet" is off.
    void takeOutputPath();
    // Shows the output path in force, with what the scheduled run cannot reach on it.
    void showOutputPath();
    void setTabOrderOfControls();
    // True when the device grid shows its current row chosen (or the list is empty); else says
    // that no device is chosen.
    bool shownDeviceChosen();
    // Commands that use the component or change the device table, off while a transfer runs.
    void setCommandsEnabled(bool enabled);
    // The count of a run and the grid's scroll to the first terminal in hand.
    void followTransfer();

    ProgramContext& context_;
    DeviceControl& cc_;
    Ui& dialogs_;
    std::unique_ptr<FormUi> ui_;

    QTabWidget* Sayfalar;
    QTableView* CihazAktarimGrid;
    QTableView* CihazGrid;
    MemTableModel* aktarimModel_;
    MemTableModel* cihazModel_;
    class GridSortFilter* cihazRows_;
    class GridSearch* CihazArama;
    QPushButton* AktarButon;
    QPushButton* CihazEkleButon;
    QPushButton* CihazDuzenleButon;
    QPushButton* CihazSilButon;
    QPushButton* TestButon;
    QPushButton* YetkiliSilButon;
    QPushButton* YedekSilButon;
    QPushButton* ZamanAyarButon;
    QLineEdit* AdresEdit;
    QLabel* AgSurucuLabel;  // the output file on a drive letter of this session only
    QPushButton* AdresKaydetButon;
    QPushButton* DegistirButon;
    QCheckBox* YedekBox;
    QPushButton* DurdurButon;
    QLabel* AktarimSayacLabel;  // "12 / 300 cihaz bitti" during and after a run
    QTimer* aktarimIzleyici_;   // follows a run: the count, and the grid to the rows in hand
    QSpinBox* AyniAndaEdit;     // terminals a run reads at once (AyniAndaCihaz)
    class OtomatikAktarimBox* OtomatikAktarimKutusu;
    QGroupBox* TarihSecimBox;
    DateBox* TarihindenEdit;
    DateBox* TarihineEdit;
    QCheckBox* KayitSilbox;
    QPushButton* PersonelKayitButon;
    QPushButton* cxButton1;
    std::vector<QWidget*> componentCommands_;
    std::vector<QWidget*> runSettings_;  // settings turned off while a command runs
    TCihazSecimForm* cihazSecimForm_;
    TZamanAyarForm* zamanAyarForm_;
    std::function<QDialog*()> personelForm_;
    std::function<std::unique_ptr<DeviceControl>()> controlsInHand_;
    // The transfer's own thread; ended first, before what its run may still speak to.
    std::unique_ptr<TransferThread> transfer_;
};

}  // namespace kestrova
