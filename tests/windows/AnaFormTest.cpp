// The main window driven as a user would: click the buttons, type into the boxes, read the
// grids and the files. Message boxes and the file dialog are answered by a ScriptedUi.
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QtTest>

#include "../core/RecordingDevice.h"
#include "../core/ScriptedUi.h"
#include "../core/TestFolder.h"
#include "device/SimulatedDevice.h"
#include "shell/AnaUnit.h"
#include "widgets/DateBox.h"

using namespace kestrova;
using test::RecordingDevice;
using test::ScriptedUi;
using test::TestFolder;

namespace {

const std::string kHeader =
    "CihazNo\tCihazAdi\tMakineNo\tBaglantiTipi\tIPAdres\tParola\tPort\tIsaret\tDurum\tAciklama\t"
    "TransferDurumu\tComportNo\tGCTip\r\n";
// Two devices: an Ethernet one with a password and a USB one, both ticked.
const std::string kTwoDevices =
    kHeader +
    "1\tGiri\xFE Kap\xFDs\xFD\t1\t1\t10.0.0.1\t12345\t5005\t1\t\t\t\t\t0\r\n"
    "2\tYemekhane\t2\t3\t\t\t0\t1\t\t\t\t\t1\r\n";

MemTableModel* modelOf(QTableView* view) {
    return static_cast<MemTableModel*>(view->model());
}

// Clicks the tick box of a cell the way a user does.
void clickCheck(QTableView* view, int row, int column) {
    QStyleOptionViewItem option;
    option.initFrom(view);
    option.rect = view->visualRect(view->model()->index(row, column));
    option.features |= QStyleOptionViewItem::HasCheckIndicator;
    const QRect box =
        view->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, view);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, box.center());
}

}  // namespace

class AnaFormTest : public QObject {
    Q_OBJECT

  private slots:
    void startupFillsTheWindow() {
        TestFolder folder;
        folder.write("Cihazlar.Dat", kTwoDevices);
        ProgramContext context(folder.path());
        RecordingDevice device;
        ScriptedUi ui;
        TAnaForm form(context, device, ui);
        form.show();

        QVERIFY(form.windowTitle().endsWith("v2.1"));
        QVERIFY(ui.errors.empty());
        auto* transfer = form.findChild<QTableView*>("CihazAktarimGrid");
        auto* devices = form.findChild<QTableView*>("CihazGrid");
        QCOMPARE(transfer->model()->rowCount(), 2);
        QCOMPARE(modelOf(transfer)->shownText(0, 2), QString("Giriş Kapısı"));
        QVERIFY(transfer->isColumnHidden(0));
        QVERIFY(!transfer->isColumnHidden(3));
        QCOMPARE(modelOf(devices)->shownText(0, 3), QString("Ethernet"));
        QCOMPARE(modelOf(devices)->shownText(1, 3), QString("USB Bağlantısı"));
        QCOMPARE(modelOf(devices)->shownText(0, 6), QString("******"));
        QVERIFY(!modelOf(devices)->shownText(0, 6).contains("12345"));
        QCOMPARE(form.findChild<QLineEdit*>("AdresEdit")->text(),
                 QString::fromStdString(folder.file("Hareketler.txt")));
        QCOMPARE(form.findChild<QTabWidget*>("Sayfalar")->currentIndex(), 0);
    }

    void aRowChosenInOneGridIsCurrentInTheOther() {
        TestFolder folder;
        folder.write("Cihazlar.Dat", kTwoDevices);
        ProgramContext context(folder.path());
        RecordingDevice device;
        ScriptedUi ui;
        TAnaForm form(context, device, ui);
        form.show();
        auto* transfer = form.findChild<QTableView*>("CihazAktarimGrid");
        auto* devices = form.findChild<QTableView*>("CihazGrid");
        QTest::mouseClick(transfer->viewport(), Qt::LeftButton, {},
                          transfer->visualRect(transfer->model()->index(1, 2)).center());
        QCOMPARE(context.DataModul.CihazTable.currentRow(), 1);
        QCOMPARE(devices->currentIndex().row(), 1);

        // The connection test works on the row chosen on the transfer page.
        form.findChild<QPushButton*>("TestButon")->click();
        QCOMPARE(device.calls.front(), std::string("ConnectSerial(2,0,115200)"));
        QCOMPARE(ui.messages.back(), std::string("Bağlantı Kuruldu"));
    }

    void tickingADeviceSavesTheListAtOnce() {
        TestFolder folder;
        folder.write("Cihazlar.Dat", kTwoDevices);
        ProgramContext context(folder.path());
        RecordingDevice device;
        ScriptedUi ui;
        TAnaForm form(context, device, ui);
        form.show();
        form.findChild<QTabWidget*>("Sayfalar")->setCurrentIndex(1);
        auto* devices = form.findChild<QTableView*>("CihazGrid");
        clickCheck(devices, 1, 0);
        QVERIFY(folder.read("Cihazlar.Dat").find("2\tYemekhane\t2\t3\t\t\t0\t0\t") !=
                std::string::npos);
        clickCheck(devices, 1, 0);
        QVERIFY(folder.read("Cihazlar.Dat").find("2\tYemekhane\t2\t3\t\t\t0\t1\t") !=
                std::string::npos);
    }

    void settingsPageSavesTheOutputPath() {
        TestFolder folder;
        ProgramContext context(folder.path());
        RecordingDevice device;
        ScriptedUi ui;
        TAnaForm form(context, device, ui);
        form.show();
        auto* edit = form.findChild<QLineEdit*>("AdresEdit");
        auto* save = form.findChild<QPushButton*>("AdresKaydetButon");
        QVERIFY(!save->isEnabled());

        edit->clear();
        QVERIFY(save->isEnabled());
        save->click();  // empty: nothing happens, the button stays enabled
        QVERIFY(save->isEnabled());
        QCOMPARE(context.OutputFilePath, folder.file("Hareketler.txt"));

        QTest::keyClicks(edit, "/tmp/");
        edit->insert(QString::fromUtf8("çıktı.txt"));  // pasted: QTest types ASCII only
        save->click();
        QVERIFY(!save->isEnabled());
        QCOMPARE(context.OutputFilePath, std::string("/tmp/çıktı.txt"));
        QVERIFY(folder.read("Ayarlar.ini").find("KayitDosyasi=/tmp/\xE7\xFDkt\xFD.txt\r\n") !=
                std::string::npos);

        ui.chosenFile = folder.file("secilen.txt");
        form.findChild<QPushButton*>("DegistirButon")->click();
        QCOMPARE(ui.fileDialogFolders.back(), folder.path());
        QCOMPARE(edit->text(), QString::fromStdString(folder.file("secilen.txt")));
        QCOMPARE(context.OutputFilePath, folder.file("secilen.txt"));
        QVERIFY(folder.read("Ayarlar.ini").find("secilen.txt") != std::string::npos);

        ui.chosenFile.reset();  // cancelled: nothing changes
        form.findChild<QPushButton*>("DegistirButon")->click();
        QCOMPARE(context.OutputFilePath, folder.file("secilen.txt"));
    }

    void backupBoxShowsTheDateFrame() {
        TestFolder folder;
        ProgramContext context(folder.path());
        RecordingDevice device;
        ScriptedUi ui;
        TAnaForm form(context, device, ui);
        form.show();
        form.findChild<QTabWidget*>("Sayfalar")->setCurrentIndex(2);
        auto* box = form.findChild<QCheckBox*>("YedekBox");
        auto* frame = form.findChild<QGroupBox*>("TarihSecimBox");
        auto* from = form.findChild<DateBox*>("TarihindenEdit");
        QVERIFY(!frame->isVisible());
        QVERIFY(!from->date());
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
        QVERIFY(frame->isVisible());
        QTest::keyClicks(from, "01.03.2024");
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
        QVERIFY(!frame->isVisible());
        QCOMPARE(from->date()->month, 3);  // the typed date is kept
    }

    void transferShowsStatusAndProgress() {
        TestFolder folder;
        folder.write("Cihazlar.Dat", kHeader +
                                         "7\tKap\xFD\t1\t3\t\t\t0\t1\t\t\t\t\t1\r\n"
                                         "8\tUzak\t2\t2\t\t\t5\t1\t\t\t\t\t1\r\n");
        folder.write("Backup/.keep", "");
        folder.write(
            "SanalCihazlar.json",
            R"({"terminals":[{"machineNumber":1,"usb":true,"log":[[1234,1,2024,3,5,8,7,45],[5,1,2024,3,5,9,0,0]]}]})");
        ProgramContext context(folder.path());
        SimulatedDevice device(folder.file("SanalCihazlar.json"));
        ScriptedUi ui;
        TAnaForm form(context, device, ui);
        form.show();
        auto* aktar = form.findChild<QPushButton*>("AktarButon");
        aktar->click();
        auto* grid = form.findChild<QTableView*>("CihazAktarimGrid");
        QCOMPARE(modelOf(grid)->shownText(0, 5), QString("Aktarım Tamamlandı"));
        QCOMPARE(modelOf(grid)->shownText(0, 3), QString("100%"));
        QCOMPARE(modelOf(grid)->shownText(1, 5), QString("Bağlantı kurulamadı"));
        QVERIFY(aktar->isEnabled());
        QCOMPARE(
            folder.read("Hareketler.txt"),
            std::string(
                "007,001234,1,2024/03/05,08:07:00,1\r\n007,000005,1,2024/03/05,09:00:00,1\r\n"));
        QVERIFY(ui.errors.empty());
    }

    void startupErrorIsShownWithAFullStop() {
        TestFolder folder;
        folder.write("Cihazlar.Dat", "CihazNo\tMakineNo\r\n1\tabc\r\n");
        ProgramContext context(folder.path());
        RecordingDevice device;
        ScriptedUi ui;
        TAnaForm form(context, device, ui);
        QCOMPARE(ui.errors.size(), std::size_t(1));
        QVERIFY(ui.errors[0].find("MakineNo") != std::string::npos);
        QCOMPARE(ui.errors[0].back(), '.');
        QVERIFY(!context.DataModul.PersonelTable.isOpen());
    }
};

QTEST_MAIN(AnaFormTest)
#include "AnaFormTest.moc"
