// The device list, the device picker and the terminal commands of the main window, driven as a
// user would.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QtTest>

#include "FaultyFileSystem.h"
#include "MainWindowFixture.h"
#include "ModalHelper.h"
#include "devices/DeviceEntryChecks.h"

using namespace kestrova;
using namespace kestrova::test;

namespace {

// kCihazHeader is defined earlier in the same translation unit, so it is already initialised when
// this copy is made during start-up.
const std::string kHeader = kCihazHeader;
// Cells follow the header's column order. Row 1 is number 1, name Bir, machine 1, connection type
// 1, its IP, no password, port 5005, tick 1, four empty cells, GCTip 0. TransferDurumu is among
// the empty cells, so a rewritten file can be told from an untouched one.
const std::string kTwoDevices = kHeader + "1\tBir\t1\t1\t10.0.0.1\t\t5005\t1\t\t\t\t\t0\r\n" +
                                "2\tIki\t2\t3\t\t\t0\t1\t\t\t\t\t1\r\n";
using Window = MainWindow;

// Searches the whole tree below the dialog and gives null unless both the object name and the type
// T match, so the names used here must equal the widgets' objectName.
template <typename T>
T* in(QWidget* dialog, const char* name) {
    return dialog->findChild<T*>(name);
}

// Shortcuts reach only the active window (under Wine it is not active at once).
bool activated(QWidget* dialog) {
    dialog->activateWindow();
    // Gives false when the window is still not active after Qt's default wait. Callers check this
    // before sending an Alt shortcut, which would otherwise go nowhere.
    return QTest::qWaitForWindowActive(dialog);
}

}  // namespace

// Each test builds its own window over its own temporary folder, so no state passes from one to
// the next. The handler for a modal dialog has to be queued with onNextModal before the click that
// opens it, because the click returns only after the dialog has closed. A QCOMPARE or QVERIFY that
// fails inside a handler leaves only the lambda, so values are often carried out in local
// variables and checked after the click, next to the file and the table.
class DeviceWindowsTest : public QObject {
    Q_OBJECT

  private slots:
    // A new device gets the next free numbers; the buttons have Alt shortcuts, "Kaydet ve Kapat"
    // is the default one.
    void addShowsTheDefaultsAndCancelLeavesEverything() {
        Window w(kTwoDevices);
        // Stays false when the dialog never opens or when a comparison in the handler fails and
        // returns early.
        bool checked = false;
        onNextModal([&](QWidget* dialog) {
            QCOMPARE(dialog->windowTitle(), QString("Cihaz Ekle / Düzenle"));
            QCOMPARE(in<QSpinBox>(dialog, "CihazNoEdit")->value(), 3);
            QCOMPARE(in<QLineEdit>(dialog, "CihazAdiEdit")->text(), QString("Cihaz3"));
            QCOMPARE(in<QSpinBox>(dialog, "MakineNoEdit")->value(), 3);
            QCOMPARE(in<QComboBox>(dialog, "BaglantiTipiEdit")->currentText(), QString("Ethernet"));
            QCOMPARE(in<QLineEdit>(dialog, "IPAdresEdit")->text(), QString());
            QCOMPARE(in<QSpinBox>(dialog, "IPPortEdit")->value(), 5005);
            QCOMPARE(in<QLineEdit>(dialog, "ParolaEdit")->echoMode(), QLineEdit::Password);
            QCOMPARE(in<QComboBox>(dialog, "GCDurumEdit")->currentText(), QString("Giriş / Çıkış"));
            QCOMPARE(in<QPushButton>(dialog, "KaydetButon")->text(), QString("&Kaydet ve Kapat"));
            QVERIFY(in<QPushButton>(dialog, "KaydetButon")->isDefault());
            QCOMPARE(in<QPushButton>(dialog, "IptalButon")->text(), QString("İ&ptal"));
            checked = true;
            QVERIFY(activated(dialog));
            // Alt+P is the mnemonic of "İ&ptal". It is sent to the name box to show that the
            // shortcut works while the focus is elsewhere.
            QTest::keyClick(in<QLineEdit>(dialog, "CihazAdiEdit"), Qt::Key_P, Qt::AltModifier);
        });
        w.click("CihazEkleButon");
        QVERIFY(checked);
        // The new row must be gone from the table as well as from the file, or a later save would
        // write it.
        QCOMPARE(w.context.DataModul.CihazTable.rowCount(), 2);
        QCOMPARE(w.file(), kTwoDevices);
    }

    void addAndSaveWritesTheFile() {
        Window w;
        onNextModal([&](QWidget* dialog) {
            auto* name = in<QLineEdit>(dialog, "CihazAdiEdit");
            name->clear();
            QTest::keyClicks(name, "Ambar");
            // The whole insert is refused, not just the TAB: the file below gets "Ambar" without
            // "Kapısı". A TAB separates cells in the file, so one inside a name would shift the
            // columns after it.
            name->insert(QString::fromUtf8(" Kapısı\tX"));                     // a TAB is refused
            QTest::keyClick(in<QSpinBox>(dialog, "CihazNoEdit"), Qt::Key_Up);  // name kept
            // Typed before the connection type changes, because the password box is disabled for a
            // COM port terminal. The eleventh digit is dropped, and the ten that remain are still
            // stored after the change.
            QTest::keyClicks(in<QLineEdit>(dialog, "ParolaEdit"), "12345678901");  // 10 at most
            // The list index is one less than the stored code: index 1 is written as BaglantiTipi
            // 2, and Ethernet at index 0 as 1.
            in<QComboBox>(dialog, "BaglantiTipiEdit")->setCurrentIndex(1);
            auto* port = in<QSpinBox>(dialog, "IPPortEdit");
            // The box opens with 5005; selecting it all makes the typed 3 replace it instead of
            // joining it.
            port->findChild<QLineEdit*>()->selectAll();
            QTest::keyClicks(port, "3");
            in<QPushButton>(dialog, "KaydetButon")->click();
        });
        w.click("CihazEkleButon");
        // With no devices the numbers start at 1. The Up key raised only CihazNo to 2, and
        // MakineNo stayed at 1.
        QCOMPARE(w.file(), kHeader + "2\tAmbar\t1\t2\t\t1234567890\t3\t1\t\t\t\t\t0\r\n");
        auto* grid = w.form->findChild<QTableView*>("CihazGrid");
        QCOMPARE(grid->model()->rowCount(), 1);
    }

    // A duplicate number is asked about, naming the other device: "Hayır" goes back to the dialog
    // with what was typed, "Evet" saves. Only digits can be typed as the password.
    void aDuplicateIsAskedAboutBeforeSaving() {
        Window w(kTwoDevices);
        // One answer for each save attempt: Alt+K gets "Hayır", Enter gets "Evet".
        w.ui.answers = {false, true};
        bool stayedOpen = false;
        std::string fileAfterNo;
        onNextModal([&](QWidget* dialog) {
            auto* number = in<QSpinBox>(dialog, "CihazNoEdit");
            number->findChild<QLineEdit*>()->selectAll();
            QTest::keyClicks(number, "2");  // the proposed name follows the number
            // The letters are dropped as they are typed, so "a1b2c3" is stored as 123.
            QTest::keyClicks(in<QLineEdit>(dialog, "ParolaEdit"), "a1b2c3");
            QTest::keyClicks(in<QLineEdit>(dialog, "IPAdresEdit"), "10.0.0.3");
            auto* name = in<QLineEdit>(dialog, "CihazAdiEdit");
            QVERIFY(activated(dialog));
            QTest::keyClick(name, Qt::Key_K, Qt::AltModifier);
            stayedOpen = dialog->isVisible() && number->value() == 2;
            // Read between the two attempts, since the file after the dialog closes can no longer
            // show that "Hayır" wrote nothing.
            fileAfterNo = w.file();
            QTest::keyClick(name, Qt::Key_Return);  // the default button
        });
        w.click("CihazEkleButon");
        QVERIFY(stayedOpen);
        QCOMPARE(fileAfterNo, kTwoDevices);
        // The same question must come twice: the "Hayır" is not remembered, and the second save
        // checks for the duplicate again.
        QCOMPARE(w.ui.questions,
                 (std::vector<std::string>(2,
                                           "UYARI|Cihaz No 2 'Iki' (2) cihazında da "
                                           "kullanılıyor.\rYine de kaydedilsin mi?|Hayır")));
        // Only the device number was changed to 2; MakineNo keeps the proposed 3. TransferDurumu
        // is empty because the row was added after start-up had cleared the others.
        QVERIFY(w.file().ends_with("\r\n2\tCihaz2\t3\t1\t10.0.0.3\t123\t5005\t1\t\t\t\t\t0\r\n"));
        auto* grid = w.form->findChild<QTableView*>("CihazGrid");
        QCOMPARE(grid->model()->rowCount(), 3);
        QCOMPARE(grid->model()->index(2, 2).data().toString(), QString("Cihaz2"));
    }

    // A stored password of letters (which the terminal would get as 0) is refused with the reason;
    // the dialog stays open on the row, and İptal then gives it its stored values back.
    void aStoredPasswordOfLettersIsRefused() {
        // The letters come from the file because they cannot be typed into the dialog.
        const std::string withLetters =
            kHeader + "1\tBir\t1\t1\t10.0.0.1\tabc\t5005\t1\t\t\t\t\t0\r\n";
        Window w(withLetters);
        w.chooseRow(0);
        bool stayedOpen = false;
        onNextModal([&](QWidget* dialog) {
            in<QLineEdit>(dialog, "CihazAdiEdit")->setText("Birinci");
            in<QPushButton>(dialog, "KaydetButon")->click();
            stayedOpen = dialog->isVisible();
            in<QPushButton>(dialog, "IptalButon")->click();
        });
        w.click("CihazDuzenleButon");
        QVERIFY(stayedOpen);
        QCOMPARE(w.ui.errors, std::vector<std::string>{kParolaHatasi});
        const MemTable& table = w.context.DataModul.CihazTable;
        // Browse shows that the cancel ended the edit; a row left in edit could still carry
        // "Birinci" into a later save.
        QCOMPARE(table.state(), TableState::Browse);
        QCOMPARE(table.asText("CihazAdi"), std::string("Bir"));
        QVERIFY(w.file().find("Birinci") == std::string::npos);
    }

    void editChangesTheRowAndTheCloseBoxCancels() {
        Window w(kTwoDevices);
        w.chooseRow(1);
        onNextModal([&](QWidget* dialog) {
            QCOMPARE(in<QLineEdit>(dialog, "CihazAdiEdit")->text(), QString("Iki"));
            in<QLineEdit>(dialog, "CihazAdiEdit")->setText("İkinci");
            in<QPushButton>(dialog, "KaydetButon")->click();
        });
        w.click("CihazDuzenleButon");
        // The file holds İ as the single Windows-1254 byte 0xDD. The escape ends at the k, which
        // is no hex digit; a following letter from a to f would be read as part of it.
        QVERIFY(w.file().find("2\t\xDDkinci\t2\t3\t") != std::string::npos);

        // Row 1 is still the current one after the save, so the second edit opens on the same
        // device without choosing it again.
        onNextModal([&](QWidget* dialog) {
            in<QLineEdit>(dialog, "CihazAdiEdit")->setText("Boşa");
            dialog->close();
        });
        w.click("CihazDuzenleButon");
        MemTable& table = w.context.DataModul.CihazTable;
        QCOMPARE(table.state(), TableState::Browse);
        QCOMPARE(table.asText("CihazAdi"), std::string("İkinci"));
    }

    // What the dialog shows is what it stores: the arrow on an empty number box starts from 0,
    // a cleared box stores an empty cell, and a code the list cannot show is kept.
    void editStoresWhatItShows() {
        // MakineNo is empty, and connection type 7 and GCTip 9 have no entry in their lists.
        Window w(kHeader + "1\tBir\t\t7\t\t\t5005\t1\t\t\t\t\t9\r\n");
        w.chooseRow(0);
        onNextModal([&](QWidget* dialog) {
            auto* makine = in<QSpinBox>(dialog, "MakineNoEdit");
            QCOMPARE(makine->text(), QString());
            makine->setFocus();
            QTest::keyClick(makine, Qt::Key_Up);
            QCOMPARE(makine->text(), QString("0"));
            auto* port = in<QSpinBox>(dialog, "IPPortEdit");
            port->setFocus();
            port->findChild<QLineEdit*>()->selectAll();
            QTest::keyClick(port, Qt::Key_Delete);
            QCOMPARE(port->text(), QString());
            // No entry is selected for code 7. Saving this index instead of keeping the cell would
            // lose the code.
            QCOMPARE(in<QComboBox>(dialog, "BaglantiTipiEdit")->currentIndex(), -1);
            in<QPushButton>(dialog, "KaydetButon")->click();
        });
        w.click("CihazDuzenleButon");
        // MakineNo went from empty to 0, the port from 5005 to empty, and 7 and 9 are unchanged.
        // The 0 in TransferDurumu comes from start-up, not from the dialog.
        QCOMPARE(w.file(), kHeader + "1\tBir\t0\t7\t\t\t\t1\t\t\t0\t\t9\r\n");
    }

    void deleteAsksFirst() {
        Window w(kTwoDevices);
        w.chooseRow(0);
        // The refused deletion goes first, while the file still has its original bytes to compare
        // with.
        w.ui.answers = {false};
        w.click("CihazSilButon");
        QCOMPARE(w.file(), kTwoDevices);
        w.ui.answers = {true};
        w.click("CihazSilButon");
        // Start-up cleared the last transfer: TransferDurumu is stored as 0.
        QCOMPARE(w.file(), kHeader + "2\tIki\t2\t3\t\t\t0\t1\t\t\t0\t\t1\r\n");
        QCOMPARE(w.ui.questions.back(),
                 std::string("UYARI|'Bir' (1) cihazı: Bu cihazı silmek istediğinizden emin "
                             "misiniz?|Hayır"));
    }

    // The picker starts on the main window's current device; "İptal" leaves it current.
    void cancellingThePickerKeepsTheCurrentDevice() {
        Window w(kTwoDevices);
        w.chooseRow(0);
        onNextModal([&](QWidget* dialog) {
            QCOMPARE(in<QPushButton>(dialog, "GonderButon")->text(), QString("Cihaza Gönder"));
            auto* grid = in<QTableView>(dialog, "CihazGrid");
            QCOMPARE(grid->currentIndex().row(), 0);
            // Moves the picker away from the current device first; otherwise the cancel would have
            // nothing to undo.
            QTest::keyClick(grid, Qt::Key_Down);
            QCOMPARE(grid->currentIndex().row(), 1);
            QTest::keyClick(grid, Qt::Key_Escape);
        });
        QVERIFY(!w.form->cihazSecimForm()->choose("Cihaza Gönder"));
        QCOMPARE(w.context.DataModul.CihazTable.asText("CihazAdi"), std::string("Bir"));
        // The table's record and the grid's selection are checked separately, since either could
        // stay on the picker's row 1.
        QCOMPARE(w.form->findChild<QTableView*>("CihazGrid")->currentIndex().row(), 0);
    }

    // An Ethernet terminal needs a valid address and port; a COM port terminal offers only its
    // number, under its own label; a USB terminal nothing of the three.
    void theDialogTakesOnlyAConnectionThatCanBeMade() {
        Window w(kTwoDevices);
        QStringList said;
        onNextModal([&](QWidget* dialog) {
            auto* ip = in<QLineEdit>(dialog, "IPAdresEdit");
            auto* port = in<QSpinBox>(dialog, "IPPortEdit");
            auto* save = in<QPushButton>(dialog, "KaydetButon");
            // The three saves fail one after another: no address, then an address whose last part
            // 300 is over 255, then a valid address with a port over 65535. The port is still 5005
            // for the first two, so the address alone is at fault there.
            QTest::mouseClick(save, Qt::LeftButton);  // no IP
            QTest::keyClicks(ip, "192.168.1.300");
            QTest::mouseClick(save, Qt::LeftButton);
            ip->clear();
            QTest::keyClicks(ip, "192.168.1.30");
            port->findChild<QLineEdit*>()->selectAll();
            QTest::keyClicks(port, "500519216");
            QTest::mouseClick(save, Qt::LeftButton);
            // Copied before the type is changed, so the three messages belong to the Ethernet
            // saves.
            for (const std::string& e : w.ui.errors) said << QString::fromStdString(e);
            auto* type = in<QComboBox>(dialog, "BaglantiTipiEdit");
            type->setCurrentIndex(1);
            QVERIFY(!ip->isEnabled());
            QVERIFY(!in<QLineEdit>(dialog, "ParolaEdit")->isEnabled());
            QVERIFY(port->isEnabled());
            QCOMPARE(in<QLabel>(dialog, "PortLabel")->text(), QString("COM No:"));
            type->setCurrentIndex(2);
            QVERIFY(!port->isEnabled());
            type->setCurrentIndex(0);
            QCOMPARE(in<QLabel>(dialog, "PortLabel")->text(), QString("Port:"));
            QTest::mouseClick(in<QPushButton>(dialog, "IptalButon"), Qt::LeftButton);
        });
        w.click("CihazEkleButon");
        QCOMPARE(said.size(), 3);
        QVERIFY(said[0].contains("IP adresini"));
        QVERIFY(said[1].contains("192.168.1.300"));
        QVERIFY(said[2].contains("65535"));
        QCOMPARE(w.file(), kTwoDevices);
    }

    // "İptal" after a save that failed drops the new device: the grid and the next save do not
    // have it.
    void cancelAfterAFailedSaveDropsTheNewDevice() {
        Window w(kTwoDevices);
        onNextModal([&](QWidget* dialog) {
            {
                // The write fault is confined to this block; the cancel and the later save through
                // the tick box run after it has ended.
                test::FaultyFileSystem full;
                full.failAt(test::FaultyFileSystem::Kind::Write, 1);
                QTest::mouseClick(in<QPushButton>(dialog, "KaydetButon"), Qt::LeftButton);
            }
            QVERIFY(dialog->isVisible());
            QTest::mouseClick(in<QPushButton>(dialog, "IptalButon"), Qt::LeftButton);
        });
        w.click("CihazEkleButon");
        QCOMPARE(w.ui.errors.size(), std::size_t(1));
        auto* grid = w.grid("CihazGrid");
        QCOMPARE(grid->model()->rowCount(), 2);
        // Without this save the file would lack Cihaz3 in any case, because the failed write never
        // stored it.
        clickCheck(grid, 0, 0);  // a tick saves the list
        QVERIFY(w.file().find("Cihaz3") == std::string::npos);
        QCOMPARE(w.context.DataModul.CihazTable.rowCount(), 2);
    }

    void maintenanceCommandsFromTheButtons() {
        Window w(kTwoDevices);
        w.chooseRow(1);
        w.ui.answers = {true};
        w.click("YedekSilButon");
        QCOMPARE(w.ui.messages.back(), std::string("Silme işlemi tamamlandı."));
        QVERIFY(std::find(w.recorder.calls.begin(), w.recorder.calls.end(), "ClearLogRecords(2)") !=
                w.recorder.calls.end());
        // Empties the record so that the check below sees only what the second button does. After
        // "Hayır" not even a connection may be made.
        w.recorder.calls.clear();
        w.ui.answers = {false};
        w.click("YetkiliSilButon");
        QVERIFY(w.recorder.calls.empty());
    }

    // Enter in the clock dialog closes it: the terminal's clock is set only by its own button.
    void enterInTheClockDialogSetsNoClock() {
        Window w(kTwoDevices);
        w.chooseRow(1);
        onNextModal([&](QWidget* dialog) {
            QVERIFY(activated(dialog));
            // The dialog's own focus widget: a busy machine may not have moved the
            // application's focus yet.
            QWidget* focus = dialog->focusWidget();
            // Falls back to the dialog itself when it has no focus widget.
            QTest::keyClick(focus ? focus : dialog, Qt::Key_Return);
            if (dialog->isVisible()) {
                dialog->close();  // the test reports this instead of waiting for ever
                QFAIL("Enter left the clock dialog open");
            }
        });
        w.click("ZamanAyarButon");
        QVERIFY(!w.form->zamanAyarForm()->isVisible());
        // Compares only the start of each call, whatever its arguments. Other calls are allowed,
        // as opening the dialog reads the clock.
        for (const std::string& call : w.recorder.calls)
            QVERIFY2(call.rfind("SetDeviceTime", 0) != 0, call.c_str());
    }

    void dateAndTimeDialog() {
        Window w(kTwoDevices);
        w.chooseRow(1);
        w.recorder.deviceTime = {2024, 3, 5, 9, 7, 0, 2};
        QString shownAtOpen, pcClock;
        bool timerRuns = false;
        onNextModal([&](QWidget* dialog) {
            shownAtOpen = in<QLineEdit>(dialog, "TarihSaatEdit")->text();
            auto* timer = dialog->findChild<QTimer*>("Timer1");
            timerRuns = timer->isActive() && timer->interval() == 500;
            pcClock = in<QLabel>(dialog, "SaatLabel")->text();
            // A different time from the one at opening, so the text checked after the save can
            // only come from a fresh read of the terminal.
            w.recorder.deviceTime = {2026, 12, 15, 10, 30, 0, 2};
            in<QPushButton>(dialog, "KaydetButon")->click();
            QCOMPARE(in<QLineEdit>(dialog, "TarihSaatEdit")->text(),
                     QString("15.12.2026  Salı 10:30"));
            in<QPushButton>(dialog, "KapatButon")->click();
        });
        w.click("ZamanAyarButon");
        QCOMPARE(shownAtOpen, QString("05.03.2024  Salı 09:07"));
        QVERIFY(timerRuns);
        // The PC clock shows seconds, unlike the terminal's time; \S+ takes the weekday name in
        // any language.
        QVERIFY(QRegularExpression("^\\d\\d\\.\\d\\d\\.\\d{4}  \\S+ \\d\\d:\\d\\d:\\d\\d$")
                    .match(pcClock)
                    .hasMatch());
        QCOMPARE(QString::fromStdString(w.ui.messages.back()),
                 QString("'Iki' (2) cihazı: Tarih / Saat Güncellendi."));
        QCOMPARE(w.recorder.calls.front(), std::string("ConnectSerial(2,0,115200)"));
        QCOMPARE(w.recorder.calls.back(), std::string("Disconnect()"));
        // The form outlives its dialog, so the timer has to be stopped on closing or it would go
        // on ticking.
        QVERIFY(!w.form->zamanAyarForm()->Timer1->isActive());
    }

    // A read that fails shows no time at all, never the time of the terminal shown before.
    void aFailedClockReadShowsNoOldTime() {
        Window w(kTwoDevices);
        w.recorder.deviceTime = {2024, 3, 5, 9, 7, 0, 2};
        QString first, second;
        onNextModal([&](QWidget* dialog) {
            first = in<QLineEdit>(dialog, "TarihSaatEdit")->text();
            in<QPushButton>(dialog, "KapatButon")->click();
        });
        w.click("ZamanAyarButon");
        // Set only after the first opening has succeeded, so that there is an old time that could
        // wrongly remain.
        w.recorder.failOn = "GetDeviceTime";
        onNextModal([&](QWidget* dialog) {
            second = in<QLineEdit>(dialog, "TarihSaatEdit")->text();
            in<QPushButton>(dialog, "KapatButon")->click();
        });
        w.click("ZamanAyarButon");
        QCOMPARE(first, QString("05.03.2024  Salı 09:07"));
        QCOMPARE(second, QString());
        QCOMPARE(w.ui.errors.size(), std::size_t(1));
        QVERIFY2(w.ui.errors.front().rfind("'Bir' (1) cihazı: ", 0) == 0,
                 w.ui.errors.front().c_str());
    }

    void dateAndTimeWithoutConnection() {
        Window w(kTwoDevices);
        w.recorder.connectResult = false;
        // No modal handler is queued: a failed connection must end in the message alone, as
        // nothing here would close a clock dialog.
        w.click("ZamanAyarButon");
        QCOMPARE(QString::fromStdString(w.ui.messages.back()),
                 QString("'Bir' (1) cihazı: Bağlantı kurulamadı."));
    }
};

// Supplies main with a QApplication, which the widgets need. The moc file is included after it
// because the Q_OBJECT class is defined in this source file, not in a header.
QTEST_MAIN(DeviceWindowsTest)
#include "DeviceWindowsTest.moc"
