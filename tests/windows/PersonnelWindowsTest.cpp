// The personnel window and the users-on-device dialog, driven as a user would.
#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

#include "../core/RecordingDevice.h"
#include "../core/ScriptedUi.h"
#include "../core/TestFolder.h"
#include "MainWindowFixture.h"
#include "ModalHelper.h"
#include "device/SimulatedDevice.h"
#include "forms/CihazSecimUnit.h"
#include "forms/PersonelUnit.h"
#include "personnel/PersonnelCommands.h"
#include "personnel/TemplateFile.h"
#include "program/Startup.h"
#include "widgets/MemTableModel.h"
#include "widgets/TerminalWorker.h"
#include "widgets/WorkerDeviceControl.h"

using namespace kestrova;
using test::onNextModal;
using test::RecordingDevice;
using test::ScriptedUi;
using test::TestFolder;

namespace {

const std::string kDevices =
    "CihazNo\tCihazAdi\tMakineNo\tBaglantiTipi\tIPAdres\tParola\tPort\tIsaret\tDurum\tAciklama\t"
    "TransferDurumu\tComportNo\tGCTip\r\n1\tKap\xFD\t1\t3\t\t\t0\t1\t\t\t\t\t0\r\n";
const std::string kPersonelHeader = "PersonelNo\tKartNo\tYetki\tSifre\tIzinDurum\tSecim\r\n";

// A program folder after start-up, with the personnel window over it.
struct PersonnelWindow {
    TestFolder folder;
    ProgramContext context{folder.path()};
    ScriptedUi ui;
    std::unique_ptr<DeviceControl> device;
    // The window calls its component through the terminal worker, as the program does.
    std::unique_ptr<TerminalWorker> worker;
    std::unique_ptr<WorkerDeviceControl> control;
    std::unique_ptr<TCihazSecimForm> picker;
    std::unique_ptr<TPersonelForm> form;

    explicit PersonnelWindow(const std::string& personel, const std::string& simulator = {},
                             const std::string& devices = kDevices) {
        folder.write("Cihazlar.Dat", devices);
        folder.write("Data/Personel.PDT", personel);
        if (!simulator.empty()) folder.write("SanalCihazlar.json", simulator);
        runStartup(context);
        if (simulator.empty())
            device = std::make_unique<RecordingDevice>();
        else
            device = std::make_unique<SimulatedDevice>(folder.file("SanalCihazlar.json"));
        picker = std::make_unique<TCihazSecimForm>(context.DataModul.CihazTable);
        worker = std::make_unique<TerminalWorker>(*device);
        control = std::make_unique<WorkerDeviceControl>(*worker);
        form = std::make_unique<TPersonelForm>(context, *control, ui, picker.get());
        show();
    }
    // Shown and active: keys reach the focused control of the active window only.
    void show() {
        form->show();
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
    }
    QTableView* grid() { return form->findChild<QTableView*>("PersonelGrid"); }
    MemTableModel* model() { return memTableModelOf(grid()->model()); }
    void click(const char* name) { form->findChild<QPushButton*>(name)->click(); }
    QLineEdit* search() { return form->findChild<QLineEdit*>("PersonelAraEdit"); }
    // The grid's cell (shown row, model column) as the grid shows it.
    QString shown(int row, int column) {
        return grid()->model()->index(row, column).data().toString();
    }
    // Types `text` into the cell of the shown row and column and presses Enter.
    void type(int row, int column, const QString& text) {
        grid()->setFocus();
        grid()->setCurrentIndex(grid()->model()->index(row, column));
        QTest::keyClick(grid(), Qt::Key_F2);
        QWidget* editor = QApplication::focusWidget();
        QVERIFY(editor && editor != grid());
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
        QApplication::processEvents();  // the editor's value is taken after the key
    }
};

// Three terminals on serial ports, told apart by their machine numbers 1, 2 and 3.
const std::string kThreeDevices =
    "CihazNo\tCihazAdi\tMakineNo\tBaglantiTipi\tIPAdres\tParola\tPort\tIsaret\tDurum\tAciklama\t"
    "TransferDurumu\tComportNo\tGCTip\r\n"
    "1\tBir\t1\t3\t\t\t0\t1\t\t\t\t\t0\r\n2\tIki\t2\t3\t\t\t0\t1\t\t\t\t\t0\r\n"
    "3\tUc\t3\t3\t\t\t0\t1\t\t\t\t\t0\r\n";

}  // namespace

class PersonnelWindowsTest : public QObject {
    Q_OBJECT

  private slots:
    // With a search, the selection commands work on the rows shown; without, on every row.
    void selectionCommandsWithASearchActOnTheRowsShown() {
        PersonnelWindow w(kPersonelHeader + "1\t11\t0\t0\t1\t0\r\n2\t22\t0\t0\t1\t0\r\n" +
                          "12\t33\t0\t0\t1\t1\r\n");
        MemTable& t = w.context.DataModul.PersonelTable;
        const auto ticks = [&] {
            std::vector<int> values;
            for (int row = 0; row < 3; ++row) values.push_back(t.cellAt(row, 5).number);
            return values;
        };
        auto* search = w.form->findChild<QLineEdit*>("PersonelAraEdit");
        QTest::keyClicks(search, "1");  // persons 1 and 12
        QCOMPARE(w.grid()->model()->rowCount(), 2);
        w.form->findChild<QAction*>("DierleriniSe1")->trigger();
        QCOMPARE(ticks(), (std::vector<int>{1, 0, 0}));
        w.form->findChild<QAction*>("mnSe1")->trigger();
        QCOMPARE(ticks(), (std::vector<int>{1, 0, 1}));
        search->clear();
        w.form->findChild<QAction*>("mnKaldr1")->trigger();
        QCOMPARE(ticks(), (std::vector<int>{0, 0, 0}));
    }

    // A click on a header sorts the list, the search narrows it by number with the count shown,
    // and an edit, a tick and a deletion act on the row shown.
    void sortSearchAndCountActOnTheShownRow() {
        PersonnelWindow w(kPersonelHeader + "30\t300\t0\t0\t1\t0\r\n10\t100\t0\t0\t1\t0\r\n" +
                          "20\t200\t0\t0\t1\t1\r\n");
        auto* grid = w.grid();
        auto* count = w.form->findChild<QLabel*>("PersonelSayiLabel");
        QTRY_COMPARE(count->text(), QString("3 personel, 1 seçili"));
        auto* header = grid->horizontalHeader();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(1) + 5, header->height() / 2));
        const auto numbers = [&] {
            QStringList shown;
            for (int row = 0; row < grid->model()->rowCount(); ++row)
                shown << grid->model()->index(row, 1).data().toString();
            return shown;
        };
        QCOMPARE(numbers(), QStringList({"10", "20", "30"}));

        QTest::keyClicks(w.form->findChild<QLineEdit*>("PersonelAraEdit"), "200");  // Kart No
        QCOMPARE(numbers(), QStringList({"20"}));
        QTRY_COMPARE(count->text(), QString("1 / 3 personel, 1 seçili"));
        w.form->findChild<QLineEdit*>("PersonelAraEdit")->clear();

        // The second row shown is person 20: its card number is typed, its tick taken off.
        const QModelIndex card = grid->model()->index(1, 2);
        grid->setCurrentIndex(card);
        grid->edit(card);
        auto* editor = qobject_cast<QLineEdit*>(grid->indexWidget(card));
        QVERIFY(editor);
        editor->selectAll();
        QTest::keyClicks(editor, "222");
        QTest::keyClick(editor, Qt::Key_Return);
        QApplication::processEvents();
        test::clickCheck(grid, 1, 6);
        QTRY_COMPARE(count->text(), QString("3 personel, 0 seçili"));
        // The first row shown, person 10, is deleted.
        grid->setCurrentIndex(grid->model()->index(0, 1));
        w.ui.answers.push_back(true);
        w.click("NavDelete");
        w.click("KaydetButon");
        QCOMPARE(w.folder.read("Data/Personel.PDT"),
                 kPersonelHeader + "30\t300\t0\t0\t1\t0\r\n20\t222\t0\t0\t1\t0\r\n");
        QCOMPARE(numbers(), QStringList({"20", "30"}));

        // Enter in the list presses no button.
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_Return);
        QCOMPARE(w.context.DataModul.PersonelTable.state(), TableState::Browse);
        QCOMPARE(grid->model()->rowCount(), 2);
    }

    void gridShowsTheListWithItsTexts() {
        PersonnelWindow w(kPersonelHeader + "17\t\t1\t4321\t1\t1\r\n18\t5\t3\t\t0\t0\r\n");
        QCOMPARE(w.form->windowTitle(), QString("Personel Kayıtları"));
        QCOMPARE(w.model()->rowCount(), 2);
        QCOMPARE(w.model()->shownText(0, 3), QString("Tam Yetkili Admin"));
        QCOMPARE(w.model()->shownText(1, 3), QString("Admin"));
        QCOMPARE(w.model()->shownText(0, 4), QString("******"));
        QCOMPARE(w.model()->shownText(0, 5), QString("İzinli"));
        QCOMPARE(w.model()->shownText(1, 5), QString("İzinsiz"));
        QVERIFY(w.grid()->isColumnHidden(0));
    }

    void selectionCommandsKeepTheCurrentRow() {
        PersonnelWindow w(kPersonelHeader + "1\t\t\t\t\t2\r\n2\t\t\t\t\t-1\r\n3\t\t\t\t\t\r\n");
        w.grid()->setCurrentIndex(w.grid()->model()->index(1, 1));
        w.form->findChild<QAction*>("DierleriniSe1")->trigger();
        MemTable& t = w.context.DataModul.PersonelTable;
        QCOMPARE(t.asInteger("PersonelNo"), 2);
        QCOMPARE(w.grid()->currentIndex().row(), 1);
        std::vector<int> values;
        for (int row = 0; row < 3; ++row) values.push_back(t.cellAt(row, 5).number);
        QCOMPARE(values, (std::vector<int>{1, 0, 1}));
        w.form->findChild<QAction*>("mnKaldr1")->trigger();
        QCOMPARE(t.cellAt(0, 5).number, 0);
        w.form->findChild<QAction*>("mnSe1")->trigger();
        QCOMPARE(t.cellAt(2, 5).number, 1);
        QCOMPARE(w.folder.read("Data/Personel.PDT"),
                 kPersonelHeader + "1\t\t\t\t\t2\r\n2\t\t\t\t\t-1\r\n3\t\t\t\t\t\r\n");
    }

    void saveStoresARowStillBeingTyped() {
        PersonnelWindow w(kPersonelHeader + "17\t\t0\t0\t1\t1\r\n");
        const QModelIndex card = w.grid()->model()->index(0, 2);
        w.grid()->setCurrentIndex(card);
        w.grid()->edit(card);
        auto* editor = w.grid()->findChild<QLineEdit*>();
        QVERIFY(editor);
        QTest::keyClicks(editor, "99x");  // only digits are taken
        QTest::keyClick(editor, Qt::Key_Return);
        QApplication::processEvents();  // the editor commits on the next turn of the loop
        QCOMPARE(w.context.DataModul.PersonelTable.state(), TableState::Edit);
        w.click("KaydetButon");
        QCOMPARE(w.folder.read("Data/Personel.PDT"), kPersonelHeader + "17\t99\t0\t0\t1\t1\r\n");
    }

    // A card number above the unsigned 32-bit range is refused whole with the largest number,
    // never cut to the digits that would fit.
    void aCardNumberTooLargeIsRefusedNotCut() {
        PersonnelWindow w(kPersonelHeader + "17\t5001\t0\t0\t1\t1\r\n");
        for (const char* typed : {"4294967296", "99999999999abc"}) {
            const QModelIndex card = w.grid()->model()->index(0, 2);
            w.grid()->setCurrentIndex(card);
            w.grid()->edit(card);
            auto* editor = qobject_cast<QLineEdit*>(w.grid()->indexWidget(card));
            QVERIFY(editor);
            editor->selectAll();
            QTest::keyClicks(editor, typed);
            QTest::keyClick(editor, Qt::Key_Return);
            QTRY_VERIFY(!w.ui.messages.empty());
            QVERIFY(w.ui.messages.back().find("en büyük sayı 4294967295") != std::string::npos);
            QVERIFY(w.ui.messages.back().find(std::string(typed).substr(0, 10)) !=
                    std::string::npos);
            QCOMPARE(w.model()->shownText(0, 2), QString("5001"));
            w.ui.messages.clear();
        }
        w.click("KaydetButon");
        QCOMPARE(w.folder.read("Data/Personel.PDT"), kPersonelHeader + "17\t5001\t0\t0\t1\t1\r\n");
    }

    // A thousands separator, in the Turkish or the English way, is never taken: what the grid
    // shows is what the file gets, in Personel No, Kart No and the masked Şifre alike.
    void numbersTakePlainDigitsWhateverTheLocale() {
        const QLocale before;
        QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
        PersonnelWindow w(kPersonelHeader + "17\t\t0\t0\t1\t1\r\n");
        for (const int column : {1, 2, 4}) {
            const QModelIndex cell = w.grid()->model()->index(0, column);
            w.grid()->setCurrentIndex(cell);
            w.grid()->edit(cell);
            auto* editor = qobject_cast<QLineEdit*>(w.grid()->indexWidget(cell));
            QVERIFY(editor);
            editor->selectAll();
            QTest::keyClicks(editor, column == 2 ? "1,234" : "1.234");
            QCOMPARE(editor->text(), QString("1234"));
            QTest::keyClick(editor, Qt::Key_Return);
            QApplication::processEvents();
        }
        w.click("KaydetButon");
        QLocale::setDefault(before);
        QCOMPARE(w.folder.read("Data/Personel.PDT"),
                 kPersonelHeader + "1234\t1234\t0\t1234\t1\t1\r\n");
    }

    void navigatorInsertAndDeleteWithItsQuestion() {
        PersonnelWindow w(kPersonelHeader + "17\t\t0\t0\t1\t1\r\n");
        w.click("NavInsert");
        QCOMPARE(w.model()->rowCount(), 2);
        w.click("NavCancel");
        QCOMPARE(w.model()->rowCount(), 1);
        w.ui.answers = {false};
        w.click("NavDelete");
        QCOMPARE(w.context.DataModul.PersonelTable.rowCount(), 1);
        QCOMPARE(w.ui.questions.back(),
                 std::string("Kestrova|Personel No 17 kaydı silinsin mi?|Hayır"));
        w.ui.answers = {true};
        w.click("NavDelete");
        QCOMPARE(w.context.DataModul.PersonelTable.rowCount(), 0);
    }

    void pickerCaptionsAndCancel() {
        PersonnelWindow w(kPersonelHeader);
        QString captions;
        onNextModal([&](QWidget* picker) {
            captions += picker->findChild<QPushButton*>("GonderButon")->text();
            picker->findChild<QPushButton*>("IptalButon")->click();
        });
        w.click("AlButon");
        bool stayedOpen = false;
        onNextModal([&](QWidget* picker) {
            captions += "|" + picker->findChild<QPushButton*>("GonderButon")->text();
            // A double click on a row chooses it but does not accept the picker.
            auto* grid = picker->findChild<QTableView*>("CihazGrid");
            const QRect row = grid->visualRect(grid->model()->index(0, 1));
            QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, row.center());
            stayedOpen = picker->isVisible();
            picker->findChild<QPushButton*>("IptalButon")->click();
        });
        w.click("GonderButon");
        QCOMPARE(captions, QString("Cihazdan &Al|Cihaza &Gönder"));
        QVERIFY(stayedOpen);
        QVERIFY(static_cast<RecordingDevice&>(*w.device).calls.empty());
    }

    // "Cihazdan Al" from a terminal without card numbers and passwords: asked once, Enter
    // ("Hayır") keeps the PC's values, and the end message says what was copied.
    void copyFromTheDeviceKeepsThePcsCardNumberByDefault() {
        PersonnelWindow w(kPersonelHeader + "101\t5001\t0\t1234\t1\t1\r\n",
                          R"({"terminals":[{"machineNumber":1,"usb":true,"users":[)"
                          R"({"person":101,"backup":0,"privilege":0,"template":[1,2,3]}]}]})");
        onNextModal([&](QWidget* picker) {
            onNextModal(
                [&](QWidget* dialog) { dialog->findChild<QPushButton*>("GonderButon")->click(); },
                "PersonelSecimForm");
            picker->findChild<QPushButton*>("GonderButon")->click();
        });
        w.click("AlButon");
        QCOMPARE(w.ui.questions.size(), std::size_t(1));
        QVERIFY(w.ui.questions[0].ends_with("|Hayır"));
        QCOMPARE(w.folder.read("Data/Personel.PDT"),
                 kPersonelHeader + "101\t5001\t0\t1234\t1\t1\r\n");
        QVERIFY(w.folder.exists("Data/Parmak-101-0.Piz"));
        QCOMPARE(w.ui.messages.size(), std::size_t(1));
        QVERIFY(w.ui.messages[0].find("1 kişinin 1 parmak izi kaydı") != std::string::npos);
        QVERIFY(w.ui.messages[0].find("korundu") != std::string::npos);
    }

    void copyFromTheDeviceThroughTheDialogs() {
        PersonnelWindow w(
            kPersonelHeader,
            R"({"terminals":[{"machineNumber":1,"usb":true,"users":[)"
            R"({"person":15,"backup":0,"privilege":1,"password":77,"template":[1,2,3]},)"
            R"({"person":15,"backup":1,"privilege":1,"password":77,"template":[4]},)"
            R"({"person":16,"backup":0,"privilege":0,"template":[5]}]}]})");
        QString fingerColumn;
        QStringList shown;
        onNextModal([&](QWidget* picker) {
            onNextModal(
                [&](QWidget* dialog) {
                    auto* grid = dialog->findChild<QTableView*>("PerTamponGrid");
                    auto* model = static_cast<MemTableModel*>(grid->model());
                    QCOMPARE(model->rowCount(), 3);
                    fingerColumn =
                        model->headerData(6, Qt::Horizontal, Qt::DisplayRole).toString() + ":" +
                        model->shownText(1, 6);
                    // Captions and words, not column names and codes.
                    for (int column = 1; column < 6; ++column)
                        shown << model->headerData(column, Qt::Horizontal, Qt::DisplayRole)
                                     .toString();
                    shown << model->shownText(0, 3) << model->shownText(2, 3)
                          << model->shownText(2, 5);
                    model->setData(model->index(2, 7), Qt::Unchecked, Qt::CheckStateRole);
                    dialog->findChild<QPushButton*>("GonderButon")->click();
                },
                "PersonelSecimForm");
            picker->findChild<QPushButton*>("GonderButon")->click();
        });
        w.click("AlButon");
        QCOMPARE(fingerColumn, QString("Parmak List.:1"));
        QCOMPARE(shown, QStringList({"Personel No", "Kart No", "Yetki", "Şifre", "İzin Durumu",
                                     "Tam Yetkili Admin", "Kullanıcı", "İzinli"}));
        QCOMPARE(w.folder.read("Data/Personel.PDT"), kPersonelHeader + "15\t0\t1\t77\t1\t1\r\n");
        QVERIFY(w.folder.exists("Data/Parmak-15-0.Piz"));
        QVERIFY(w.folder.exists("Data/Parmak-15-1.Piz"));
        QVERIFY(!w.folder.exists("Data/Parmak-16-0.Piz"));
        QVERIFY(w.ui.errors.empty());

        // Cancelling the dialog copies and saves nothing.
        w.folder.write("Data/Personel.PDT", kPersonelHeader);
        onNextModal([&](QWidget* picker) {
            onNextModal(
                [&](QWidget* dialog) { dialog->findChild<QPushButton*>("IptalButon")->click(); },
                "PersonelSecimForm");
            picker->findChild<QPushButton*>("GonderButon")->click();
        });
        w.click("AlButon");
        QCOMPARE(w.folder.read("Data/Personel.PDT"), kPersonelHeader);
    }

    // With a slow terminal the window answers during each call: its grid reads, its commands
    // and menu are off, a row chosen leaves the command's row, and it does not close until the
    // command ends; the progress moves for every
    // person, in the listing too.
    void aSlowTerminalShowsEveryPersonAndTheWindowAnswers() {
        PersonnelWindow w(
            kPersonelHeader + "101\t0\t0\t0\t1\t1\r\n102\t0\t0\t0\t1\t1\r\n103\t0\t0\t0\t1\t1\r\n",
            R"({"terminals":[{"machineNumber":1,"usb":true,"users":[)"
            R"({"person":7,"backup":0},{"person":8,"backup":0},{"person":9,"backup":0}],)"
            R"("faults":{"callDelayMs":60}}]})");
        for (const char* person : {"101", "102", "103"})
            w.folder.write(std::string("Data/Parmak-") + person + "-0.Piz",
                           templateFileText(TemplateArray{}));
        int answeredDuringACall = 0;
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, [&] {
            if (!w.worker->busy()) return;
            QCOMPARE(w.model()->shownText(2, 1), QString("103"));
            QVERIFY(!w.form->findChild<QPushButton*>("GonderButon")->isEnabled());
            // Nothing moves or changes the rows the command walks.
            QVERIFY(!w.form->findChild<QAction*>("mnKaldr1")->isEnabled());
            MemTable& personel = w.context.DataModul.PersonelTable;
            const int row = personel.currentRow();
            w.grid()->setCurrentIndex(w.model()->index(row == 0 ? 1 : 0, 1));
            QCOMPARE(personel.currentRow(), row);
            if (answeredDuringACall++ == 0) {
                w.form->reject();  // Esc: the window stays until the command has ended
                QVERIFY(w.form->isVisible());
            }
        });
        look.start(20);
        onNextModal(
            [](QWidget* picker) { picker->findChild<QPushButton*>("GonderButon")->click(); });
        w.click("GonderButon");
        QVERIFY(answeredDuringACall > 3);
        QVERIFY(w.form->findChild<QPushButton*>("GonderButon")->isEnabled());
        const std::string sending = std::string(kParmakIzleriGonderiliyor) + " ";
        QCOMPARE(w.ui.progress,
                 (std::vector<std::string>{sending + "0/3", sending + "1/3", sending + "2/3"}));

        w.ui.progress.clear();
        onNextModal([](QWidget* picker) {
            onNextModal(
                [](QWidget* dialog) { dialog->findChild<QPushButton*>("IptalButon")->click(); },
                "PersonelSecimForm");
            picker->findChild<QPushButton*>("GonderButon")->click();
        });
        w.click("AlButon");
        const std::string listing = std::string(kKullanicilarOkunuyor) + " ";
        // Its three users and the three just sent.
        std::vector<std::string> counts;
        for (int n = 1; n <= 6; ++n) counts.push_back(listing + std::to_string(n) + "/0");
        QCOMPARE(w.ui.progress, counts);
    }

    void aClosedListIsSaidPlainly() {
        PersonnelWindow w(kPersonelHeader);
        QVERIFY(!w.form->findChild<QLabel*>("DurumLabel")->isVisible());
        w.context.DataModul.PersonelTable.close();
        w.form->hide();
        w.form->show();  // the window says why its list is empty
        QVERIFY(w.form->findChild<QLabel*>("DurumLabel")->isVisible());
        QVERIFY(w.form->findChild<QLabel*>("DurumLabel")->text().contains("boş görünüyor"));
        w.click("KaydetButon");
        QCOMPARE(w.ui.errors.size(), std::size_t(1));
        QVERIFY(w.ui.errors[0].find("Personel listesi") != std::string::npos);
        // The context menu's selection commands say the same.
        w.form->findChild<QAction*>("mnSe1")->trigger();
        QCOMPARE(w.ui.errors.size(), std::size_t(2));
        QVERIFY(w.ui.errors[1].find("Personel listesi") != std::string::npos);
    }

    // A list read only in part: the window says so, and a change is not saved over the file.
    void aPartlyReadListIsNotSavedOver() {
        const std::string file = kPersonelHeader + "1\r\n2\r\nabc\r\n3\r\n";
        PersonnelWindow w(file);
        auto* note = w.form->findChild<QLabel*>("DurumLabel");
        QVERIFY(note->isVisible());
        QVERIFY(note->text().contains("yalnızca okunabilen 2 kişi"));
        w.click("NavInsert");
        w.click("KaydetButon");
        QCOMPARE(w.ui.errors.size(), std::size_t(1));
        QVERIFY(w.ui.errors[0].find("Değişiklik kaydedilemedi") != std::string::npos);
        QCOMPARE(w.folder.read("Data/Personel.PDT"), file);
    }

    // The current person hidden by the search is never deleted: Delete says so and asks nothing;
    // shown, the question is Turkish and names the person.
    void deleteActsOnlyOnAPersonTheGridShows() {
        PersonnelWindow w(kPersonelHeader + "15\t4455\t0\t0\t1\t0\r\n27\t0\t0\t0\t1\t0\r\n");
        QTest::keyClicks(w.search(), "15");
        QTest::mouseClick(w.grid()->viewport(), Qt::LeftButton, {},
                          w.grid()->visualRect(w.grid()->model()->index(0, 1)).center());
        w.search()->clear();
        QTest::keyClicks(w.search(), "27");
        QVERIFY(!w.grid()->currentIndex().isValid());
        w.grid()->setFocus();
        QTest::keyClick(w.grid(), Qt::Key_Delete);
        QVERIFY(w.ui.questions.empty());
        QCOMPARE(w.ui.messages.size(), std::size_t(1));
        QCOMPARE(w.context.DataModul.PersonelTable.rowCount(), 2);

        w.search()->clear();
        QTest::keyClicks(w.search(), "15");
        QTest::mouseClick(w.grid()->viewport(), Qt::LeftButton, {},
                          w.grid()->visualRect(w.grid()->model()->index(0, 1)).center());
        w.ui.answers.push_back(true);
        QTest::keyClick(w.grid(), Qt::Key_Delete);
        QCOMPARE(w.ui.questions,
                 std::vector<std::string>{
                     "Kestrova|Personel No 15 (Kart No 4455) kaydı silinsin mi?|Hayır"});
        MemTable& t = w.context.DataModul.PersonelTable;
        QCOMPARE(t.rowCount(), 1);
        QCOMPARE(t.numberAt(0, t.fieldIndex("PersonelNo")), 27);
    }

    // Closing with changes not saved asks: "Evet" saves, "Hayır" throws them away (the list is
    // the file's again), "İptal" keeps the window open with the edit; Escape and the close box
    // alike, for a typed value and for a deletion.
    void closingWithUnsavedChangesAsksToSaveThem() {
        const std::string file = kPersonelHeader + "15\t4455\t0\t0\t1\t0\r\n";
        PersonnelWindow w(file);
        w.type(0, 2, "777");
        QTest::keyClick(w.grid(), Qt::Key_Escape);  // İptal (no answer queued)
        QVERIFY(w.form->isVisible());
        QCOMPARE(w.ui.questions.size(), std::size_t(1));
        QVERIFY(QString::fromStdString(w.ui.questions[0]).endsWith("|Evet/Hayır/İptal"));
        QCOMPARE(w.shown(0, 2), QString("777"));

        w.ui.threeWay.push_back(Ui::Answer::No);
        w.form->close();
        QVERIFY(!w.form->isVisible());
        QCOMPARE(w.folder.read("Data/Personel.PDT"), file);
        QCOMPARE(w.shown(0, 2), QString("4455"));

        w.show();
        w.grid()->setFocus();
        w.grid()->setCurrentIndex(w.grid()->model()->index(0, 1));
        w.ui.answers.push_back(true);
        QTest::keyClick(w.grid(), Qt::Key_Delete);
        QCOMPARE(w.context.DataModul.PersonelTable.rowCount(), 0);
        w.ui.threeWay.push_back(Ui::Answer::Yes);
        QTest::keyClick(w.grid(), Qt::Key_Escape);
        QVERIFY(!w.form->isVisible());
        QCOMPARE(w.folder.read("Data/Personel.PDT"), kPersonelHeader);

        // Nothing changed since: closing asks nothing.
        const std::size_t asked = w.ui.questions.size();
        w.show();
        w.form->close();
        QVERIFY(!w.form->isVisible());
        QCOMPARE(w.ui.questions.size(), asked);
    }

    // A Personel No that another row has is refused where it is typed, naming that row; a new
    // row starts with the values of a copied person, not empty ones.
    void aDuplicatePersonelNoIsRefusedWhereItIsTyped() {
        PersonnelWindow w(kPersonelHeader + "15\t4455\t0\t0\t1\t0\r\n");
        QTest::keyClick(w.grid(), Qt::Key_Y, Qt::AltModifier);  // "+", clicked a moment later
        QTRY_COMPARE(w.grid()->currentIndex().row(), 1);
        QVERIFY(w.grid()->hasFocus());
        QTRY_VERIFY(
            w.form->findChild<QLabel*>("PersonelSayiLabel")->text().startsWith("2 personel"));
        QCOMPARE(w.grid()->currentIndex().column(), 1);
        QTest::keyClick(w.grid(), Qt::Key_1);  // typing starts the editor in Personel No
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_5);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QApplication::processEvents();
        QTRY_COMPARE(w.ui.messages.size(), std::size_t(1));
        QVERIFY(QString::fromStdString(w.ui.messages[0]).contains("Kart No 4455"));
        QCOMPARE(w.shown(1, 1), QString());
        w.type(1, 1, "16");
        w.ui.threeWay.push_back(Ui::Answer::Yes);
        w.form->close();
        QCOMPARE(w.folder.read("Data/Personel.PDT"),
                 kPersonelHeader + "15\t4455\t0\t0\t1\t0\r\n16\t0\t0\t0\t1\t0\r\n");
    }

    // Ten-digit card numbers up to 4294967295 are typed, shown, sorted and saved as they are;
    // a larger one is refused naming the largest.
    void cardNumbersTakeTheWholeUnsigned32BitRange() {
        PersonnelWindow w(kPersonelHeader + "15\t3000000000\t0\t0\t1\t0\r\n16\t7\t0\t0\t1\t0\r\n");
        QCOMPARE(w.shown(0, 2), QString("3000000000"));
        w.type(1, 2, "4294967296");
        QTRY_COMPARE(w.ui.messages.size(), std::size_t(1));
        QVERIFY(QString::fromStdString(w.ui.messages[0]).contains("4294967295"));
        QCOMPARE(w.shown(1, 2), QString("7"));
        w.type(1, 2, "4294967295");
        QCOMPARE(w.shown(1, 2), QString("4294967295"));
        w.click("KaydetButon");
        QCOMPARE(w.folder.read("Data/Personel.PDT"),
                 kPersonelHeader + "15\t3000000000\t0\t0\t1\t0\r\n16\t4294967295\t0\t0\t1\t0\r\n");
        auto* header = w.grid()->horizontalHeader();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(2) + 5, header->height() / 2));
        QCOMPARE(w.shown(0, 2), QString("3000000000"));  // ascending, as numbers
    }

    // Space ticks the current row whichever of its cells is current, and the tick is posted.
    void spaceTicksTheCurrentRowFromAnyCell() {
        PersonnelWindow w(kPersonelHeader + "15\t1\t0\t0\t1\t0\r\n");
        w.grid()->setFocus();
        w.grid()->setCurrentIndex(w.grid()->model()->index(0, 2));
        QTest::keyClick(w.grid(), Qt::Key_Space);
        MemTable& t = w.context.DataModul.PersonelTable;
        QVERIFY(!t.editing());
        QCOMPARE(t.numberAt(0, t.fieldIndex("Secim")), 1);
        QTest::keyClick(w.grid(), Qt::Key_Space);
        QCOMPARE(t.numberAt(0, t.fieldIndex("Secim")), 0);
    }

    // In the picker, Down, Down, Enter chooses the third terminal: it receives the users.
    void thePickerIsDrivenByTheKeyboardAlone() {
        PersonnelWindow w(kPersonelHeader + "15\t0\t0\t0\t1\t1\r\n", {}, kThreeDevices);
        writeTemplateFile(templateFilePath(w.context, 15, 0), TemplateArray{});
        auto& recorder = static_cast<RecordingDevice&>(*w.device);
        onNextModal(
            [](QWidget* picker) {
                picker->activateWindow();
                QVERIFY(QTest::qWaitForWindowActive(picker));
                QWidget* focused = QApplication::focusWidget();
                QVERIFY(focused && picker->isAncestorOf(focused));
                QTest::keyClick(focused, Qt::Key_Down);
                QTest::keyClick(focused, Qt::Key_Down);
                QTest::keyClick(focused, Qt::Key_Return);
            },
            "CihazSecimForm");
        QTest::keyClick(w.grid(), Qt::Key_G, Qt::AltModifier);  // clicked a moment later
        QTRY_VERIFY(!recorder.calls.empty() && recorder.calls.back() == "Disconnect()");
        bool third = false;
        for (const std::string& call : recorder.calls) {
            QVERIFY2(
                call.rfind("WriteEnrollment(1", 0) != 0 && call.rfind("WriteEnrollment(2", 0) != 0,
                call.c_str());
            third = third || call.rfind("WriteEnrollment(3,15,", 0) == 0;
        }
        QVERIFY(third);
    }

    // Delete on an empty list says so before any question.
    void deleteOnAnEmptyListSaysSoPlainly() {
        PersonnelWindow w(kPersonelHeader);
        w.click("NavDelete");
        QVERIFY(w.ui.questions.empty());
        QCOMPARE(w.ui.messages, std::vector<std::string>{"Silinecek kayıt yok."});
        QVERIFY(w.ui.errors.empty());
    }

    // An error while the terminal's users are listed: the error, and no empty users dialog.
    void aFailedListingOpensNoDialog() {
        PersonnelWindow w(kPersonelHeader);
        auto& recorder = static_cast<RecordingDevice&>(*w.device);
        recorder.failOn = "LoadUserList";
        bool dialogOpened = false;
        onNextModal([&](QWidget* picker) {
            onNextModal(
                [&](QWidget* dialog) {
                    dialogOpened = true;
                    dialog->findChild<QPushButton*>("IptalButon")->click();
                },
                "PersonelSecimForm");
            picker->findChild<QPushButton*>("GonderButon")->click();
        });
        w.click("AlButon");
        QVERIFY(!dialogOpened);
        QCOMPARE(w.ui.errors.size(), std::size_t(1));
        QCOMPARE(recorder.calls.back(), std::string("Disconnect()"));
    }
};

QTEST_MAIN(PersonnelWindowsTest)
#include "PersonnelWindowsTest.moc"
