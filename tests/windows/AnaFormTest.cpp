// The main window driven as a user would: click the buttons, type into the boxes, read the
// grids and the files. Message boxes and the file dialog are answered by a ScriptedUi.
#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTextBlock>
#include <QTimeEdit>
#include <QToolButton>
#include <QTreeView>
#include <optional>

#include "../core/FakeCrontab.h"
#include "FaultyFileSystem.h"
#include "MainWindowFixture.h"
#include "ModalHelper.h"
#include "devices/DeviceMaintenance.h"
#include "forms/OtomatikAktarimBox.h"
#include "support/Cp1254.h"
#include "support/FileLock.h"
#include "support/Files.h"
#include "transfer/AttendanceTransfer.h"
#include "transfer/RunReport.h"
#include "transfer/Schedule.h"
#include "widgets/DateBox.h"
#include "widgets/QtDialogs.h"
#include "widgets/RunReportDialog.h"
#include "widgets/Style.h"

#ifdef _WIN32
#include <windows.h>
#endif

using namespace kestrova;
using namespace kestrova::test;

namespace {

// Two devices: an Ethernet one with a password and a USB one, both ticked.
const std::string kTwoDevices =
    kCihazHeader +
    "1\tGiri\xFE Kap\xFDs\xFD\t1\t1\t10.0.0.1\t12345\t5005\t1\t\t\t\t\t0\r\n"
    "2\tYemekhane\t2\t3\t\t\t0\t1\t\t\t\t\t1\r\n";

#ifdef _WIN32
// Windows' own file dialog of this process, as a person answers it: the name typed into its
// file-name box, then "Kaydet".
bool answerFileDialog(const QString& path) {
    struct Found {
        HWND dialog = nullptr, edit = nullptr;
    } found;
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            DWORD process = 0;
            GetWindowThreadProcessId(window, &process);
            wchar_t type[32] = {};
            GetClassNameW(window, type, 32);
            if (process != GetCurrentProcessId() || lstrcmpW(type, L"#32770") != 0 ||
                !IsWindowVisible(window))
                return TRUE;
            reinterpret_cast<Found*>(data)->dialog = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&found));
    if (!found.dialog) return false;
    EnumChildWindows(
        found.dialog,
        [](HWND window, LPARAM data) -> BOOL {
            wchar_t type[32] = {};
            GetClassNameW(window, type, 32);
            if (lstrcmpW(type, L"Edit") != 0 || !IsWindowVisible(window)) return TRUE;
            reinterpret_cast<Found*>(data)->edit = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&found));
    if (!found.edit) return false;
    SetWindowTextW(found.edit, reinterpret_cast<const wchar_t*>(path.utf16()));
    PostMessageW(found.dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    return true;
}
#else
// What Qt's own dialog showed before the answer: its title, filter and name, and the kind of
// the folder "Alt".
QString shownTitle, shownFilter, shownName, shownKind;

// The kind ("Tür") of the entry `name` in the dialog's list; none while the folder is not read.
std::optional<QString> kindShown(QFileDialog* dialog, const QString& name) {
    auto* details = dialog->findChild<QTreeView*>("treeView");
    if (!details) return std::nullopt;
    QAbstractItemModel* rows = details->model();
    const QModelIndex root = details->rootIndex();
    for (int row = 0; row < rows->rowCount(root); ++row)
        if (rows->index(row, 0, root).data().toString() == name)
            return rows->index(row, 2, root).data().toString();
    return std::nullopt;
}

bool answerFileDialog(const QString& path) {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (dialog) {
        const auto kind = kindShown(dialog, "Alt");
        if (!kind) return false;
        shownKind = *kind;
        shownTitle = dialog->windowTitle();
        shownFilter = dialog->selectedNameFilter();
        auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
        shownName = edit ? edit->text() : QString();
    }
    auto* name = dialog ? dialog->findChild<QLineEdit*>("fileNameEdit") : nullptr;
    if (!name) return false;
    name->setText(path);
    QTest::keyClick(name, Qt::Key_Return);
    return true;
}
#endif

// Two Ethernet terminals whose every call takes 150 ms: two and three records.
const std::string kSlowDevices = kCihazHeader +
                                 "1\tBir\t1\t1\t10.0.0.1\t0\t5005\t1\t\t\t\t\t0\r\n"
                                 "2\tIki\t2\t1\t10.0.0.2\t0\t5005\t1\t\t\t\t\t0\r\n";

// Two terminals whose calls take 150 ms (the second's `secondCallMs`).
void slowTerminalsOf(TestFolder& folder, int secondCallMs) {
    folder.write("Backup/.keep", "");
    folder.write(
        "SanalCihazlar.json",
        R"({"terminals":[)"
        R"({"machineNumber":1,"ethernet":{"ip":"10.0.0.1","port":5005,"password":0},)"
        R"("log":[[101,1,2024,3,5,8,7,45],[102,1,2024,3,5,8,8,45]],)"
        R"("faults":{"callDelayMs":150}},)"
        R"({"machineNumber":2,"ethernet":{"ip":"10.0.0.2","port":5005,"password":0},)"
        R"("log":[[201,1,2024,3,5,9,7,45],[202,1,2024,3,5,9,8,45],[203,1,2024,3,5,9,9,45]],)"
        R"("faults":{"callDelayMs":)" +
            std::to_string(secondCallMs) + "}}]}");
}

void slowTerminals(TestFolder& folder) {
    slowTerminalsOf(folder, 150);
}

// The same terminals, read one at a time with the window's own terminal worker.
void slowTerminalsOneAtATime(TestFolder& folder) {
    slowTerminals(folder);
    folder.write("Ayarlar.ini", "[Ayarlar]\r\nAyniAndaCihaz=1\r\n");
}

QString shownStatus(MainWindow& w, int row) {
    return modelOf(w.grid("CihazAktarimGrid"))->shownText(row, 5);
}

// What the operator does, looked at every 20 ms while the window waits on the terminals.
void whileRunning(MainWindow& w, std::function<void()> look) {
    auto* timer = new QTimer(w.form.get());
    QObject::connect(timer, &QTimer::timeout, timer, std::move(look));
    timer->start(20);
}

// The next close question is answered with `answer`.
void answerClose(QMessageBox::StandardButton answer) {
    onNextModal(
        [answer](QWidget* box) {
            QTest::mouseClick(static_cast<QMessageBox*>(box)->button(answer), Qt::LeftButton);
        },
        QStringLiteral("KapatmaSorusu"));
}

int outputLines(MainWindow& w) {
    const std::string text = readWholeFile(w.context.OutputFilePath);
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

int countOf(const std::string& text, const std::string& part) {
    int n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

}  // namespace

class AnaFormTest : public QObject {
    Q_OBJECT

  private slots:
#ifndef _WIN32
    // No test touches the user's own crontab.
    void initTestCase() {
        crontab_ = std::make_unique<FakeCrontab>();
    }
#endif

    // The platform's own file dialog, not a scripted one: the chosen path comes back with the
    // platform's separators (backslashes on Windows), as it then stands in the edit box and in
    // Ayarlar.ini.
    void fileDialogAnswersWithThePlatformsSeparators() {
#ifdef _WIN32
        if (qEnvironmentVariableIsSet("WINEPREFIX"))
            QSKIP("Wine's own file dialog does not take the answer typed by the test");
#endif
        TestFolder folder;
        folder.write("Alt/.keep", "");
        QtDialogs dialogs;
        const QString wanted = QString::fromStdString(folder.file("secilen.txt"));
        bool answered = false;
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [&] {
            if (!answered) answered = answerFileDialog(QDir::fromNativeSeparators(wanted));
        });
        answer.start(200);
        const std::optional<std::string> chosen =
            dialogs.chooseOutputFile(folder.file("Hareketler.txt"));
        QVERIFY(answered);
#ifndef _WIN32
        // Opened on the current output file, titled, text files first.
        QCOMPARE(shownTitle, QtDialogs::kCiktiDosyasiBasligi);
        QCOMPARE(shownFilter, QString("Metin dosyaları (*.txt)"));
        QCOMPARE(shownName, QString("Hareketler.txt"));
        // A folder is a "Klasör".
        QCOMPARE(shownKind, QString("Klasör"));
#endif
        QVERIFY(chosen);
        QCOMPARE(QString::fromStdString(*chosen), QDir::toNativeSeparators(wanted));
        QCOMPARE(QString::fromStdString(*chosen).contains(QLatin1Char('/')),
                 QDir::separator() == QLatin1Char('/'));
    }

    void startupFillsTheWindow() {
        MainWindow w(kTwoDevices);
        QVERIFY(w.form->windowTitle().endsWith("v2.1"));
        // The program folder tells two windows apart.
        QString folder = QDir::toNativeSeparators(QString::fromStdString(w.folder.path()));
        folder.chop(1);
        QVERIFY(w.form->windowTitle().startsWith(folder + " - Kestrova"));
        QVERIFY(w.ui.errors.empty());
        auto* transfer = w.grid("CihazAktarimGrid");
        auto* devices = w.grid("CihazGrid");
        QCOMPARE(transfer->model()->rowCount(), 2);
        QCOMPARE(modelOf(transfer)->shownText(0, 2), QString("Giriş Kapısı"));
        QVERIFY(transfer->isColumnHidden(0));
        QVERIFY(!transfer->isColumnHidden(3));
        QCOMPARE(modelOf(devices)->shownText(0, 3), QString("Ethernet"));
        QCOMPARE(modelOf(devices)->shownText(1, 3), QString("USB Bağlantısı"));
        QCOMPARE(modelOf(devices)->shownText(0, 6), QString("******"));
        QVERIFY(!modelOf(devices)->shownText(0, 6).contains("12345"));
        QCOMPARE(w.find<QLineEdit>("AdresEdit")->text(),
                 QString::fromStdString(w.folder.file("Hareketler.txt")));
        QCOMPARE(w.find<QTabWidget>("Sayfalar")->currentIndex(), 0);
    }

    void aRowChosenInOneGridIsCurrentInTheOther() {
        MainWindow w(kTwoDevices);
        auto* transfer = w.grid("CihazAktarimGrid");
        QTest::mouseClick(transfer->viewport(), Qt::LeftButton, {},
                          transfer->visualRect(transfer->model()->index(1, 2)).center());
        QCOMPARE(w.context.DataModul.CihazTable.currentRow(), 1);
        QCOMPARE(w.grid("CihazGrid")->currentIndex().row(), 1);

        // The connection test works on the row chosen on the transfer page.
        w.click("TestButon");
        QCOMPARE(w.recorder.calls.front(), std::string("ConnectSerial(2,0,115200)"));
        QCOMPARE(w.ui.messages.back(), std::string("'Yemekhane' (2) cihazı: Bağlantı kuruldu."));
    }

    void tickingADeviceSavesTheListAtOnce() {
        MainWindow w(kTwoDevices);
        w.find<QTabWidget>("Sayfalar")->setCurrentIndex(1);
        clickCheck(w.grid("CihazGrid"), 1, 0);
        QVERIFY(w.file().find("2\tYemekhane\t2\t3\t\t\t0\t0\t") != std::string::npos);
        clickCheck(w.grid("CihazGrid"), 1, 0);
        QVERIFY(w.file().find("2\tYemekhane\t2\t3\t\t\t0\t1\t") != std::string::npos);
    }

    void settingsPageSavesTheOutputPath() {
        MainWindow w;
        auto* edit = w.find<QLineEdit>("AdresEdit");
        auto* save = w.find<QPushButton>("AdresKaydetButon");
        QVERIFY(!save->isEnabled());

        edit->clear();
        QVERIFY(save->isEnabled());
        save->click();  // empty: nothing happens, the button stays enabled
        QVERIFY(save->isEnabled());
        QCOMPARE(w.context.OutputFilePath, w.folder.file("Hareketler.txt"));

        // A whole path of this platform (the temporary folder's is plain ASCII).
        const QString folder = QDir::toNativeSeparators(QDir::tempPath() + QLatin1Char('/'));
        QTest::keyClicks(edit, folder);
        edit->insert(QString::fromUtf8("çıktı.txt"));  // pasted: QTest types ASCII only
        save->click();
        QVERIFY(!save->isEnabled());
        QCOMPARE(w.context.OutputFilePath, folder.toStdString() + "çıktı.txt");
        QVERIFY(w.folder.read("Ayarlar.ini")
                    .find("KayitDosyasi=" + folder.toStdString() + "\xE7\xFDkt\xFD.txt\r\n") !=
                std::string::npos);

        w.ui.chosenFile = w.folder.file("secilen.txt");
        w.click("DegistirButon");
        // The dialog opens on the output file in force; the choice is saved: "Kaydet" is off.
        QCOMPARE(w.ui.fileDialogStarts.back(), folder.toStdString() + "çıktı.txt");
        QVERIFY(!save->isEnabled());
        QCOMPARE(edit->text(), QString::fromStdString(w.folder.file("secilen.txt")));
        QCOMPARE(w.context.OutputFilePath, w.folder.file("secilen.txt"));
        QVERIFY(w.folder.read("Ayarlar.ini").find("secilen.txt") != std::string::npos);

        w.ui.chosenFile.reset();  // cancelled: nothing changes
        w.click("DegistirButon");
        QCOMPARE(w.context.OutputFilePath, w.folder.file("secilen.txt"));
    }

    // A path that may not be the output file is not taken: the box goes back to the saved path,
    // the message says why, and "Kaydet" is off (nothing new to save).
    void anOutputPathThatCannotBeUsedGoesBack() {
        MainWindow w(kTwoDevices,
                     [](TestFolder& folder) { folder.write("bordro.csv", "Sicil;Ad\r\n"); });
        auto* edit = w.find<QLineEdit>("AdresEdit");
        auto* save = w.find<QPushButton>("AdresKaydetButon");
        const QString saved = edit->text();
        const std::string settings = w.folder.read("Ayarlar.ini");

        edit->setText(QString::fromStdString(w.folder.file("Cihazlar.Dat")));
        save->click();
        QCOMPARE(edit->text(), saved);
        QVERIFY(!save->isEnabled());
        QVERIFY(w.ui.messages.back().find("programın cihaz listesi") != std::string::npos);

        edit->setText(QString::fromStdString(w.folder.path()) + QString::fromUtf8("日報.txt"));
        save->click();
        QCOMPARE(edit->text(), saved);
        QVERIFY(w.ui.messages.back().find("kaydedilemez") != std::string::npos);

        w.ui.chosenFile = w.folder.file("bordro.csv");
        w.click("DegistirButon");  // asked, answered with the default "Hayır"
        QVERIFY(w.ui.questions.back().find("bordro.csv' dosyası hareket satırlarından oluşmuyor") !=
                std::string::npos);
        QCOMPARE(edit->text(), saved);
        QCOMPARE(w.folder.read("Ayarlar.ini"), settings);
        QCOMPARE(w.file(), kTwoDevices);
        QCOMPARE(QString::fromStdString(w.context.OutputFilePath), saved);
    }

    void backupBoxShowsTheDateFrame() {
        MainWindow w;
        w.find<QTabWidget>("Sayfalar")->setCurrentIndex(2);
        auto* box = w.find<QCheckBox>("YedekBox");
        auto* frame = w.find<QGroupBox>("TarihSecimBox");
        auto* from = w.find<DateBox>("TarihindenEdit");
        QVERIFY(!frame->isVisible());
        QVERIFY(!from->date());
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
        QVERIFY(frame->isVisible());
        QTest::keyClicks(from, "01.03.2024");
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
        QVERIFY(!frame->isVisible());
        QCOMPARE(from->date()->month, 3);  // the typed date is kept
    }

    // A reversed date range is refused before any terminal is touched: nothing read, nothing
    // written, the range named.
    void aReversedDateRangeIsRefusedBeforeAnyTerminal() {
        const std::string simulator =
            R"({"terminals":[{"machineNumber":1,"usb":true,"log":[[1234,1,2024,3,5,8,7,45]]}]})";
        MainWindow w(kCihazHeader + "7\tKap\xFD\t1\t3\t\t\t0\t1\t\t\t\t\t1\r\n",
                     [&](TestFolder& folder) { folder.write("SanalCihazlar.json", simulator); });
        w.find<QTabWidget>("Sayfalar")->setCurrentIndex(2);
        auto* box = w.find<QCheckBox>("YedekBox");
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
        QTest::keyClicks(w.find<DateBox>("TarihindenEdit"), "10.03.2024");
        QTest::keyClicks(w.find<DateBox>("TarihineEdit"), "01.03.2024");
        w.find<QTabWidget>("Sayfalar")->setCurrentIndex(0);
        QTest::mouseClick(w.find<QPushButton>("AktarButon"), Qt::LeftButton);
        QCOMPARE(w.ui.messages.size(), std::size_t(1));
        QVERIFY(w.ui.messages[0].find("10.03.2024") != std::string::npos);
        QVERIFY(w.ui.messages[0].find("01.03.2024") != std::string::npos);
        QCOMPARE(w.folder.read("SanalCihazlar.json"), simulator);
        QVERIFY(!w.folder.exists("Hareketler.txt"));
        QVERIFY(!w.folder.exists("Aktarim.log"));
    }

    void transferShowsStatusAndProgress() {
        MainWindow w(kCihazHeader +
                         "7\tKap\xFD\t1\t3\t\t\t0\t1\t\t\t\t\t1\r\n"
                         "8\tUzak\t2\t2\t\t\t5\t1\t\t\t\t\t1\r\n",
                     [](TestFolder& folder) {
                         folder.write("Backup/.keep", "");
                         folder.write("SanalCihazlar.json",
                                      R"({"terminals":[{"machineNumber":1,"usb":true,"log":)"
                                      R"([[1234,1,2024,3,5,8,7,45],[5,1,2024,3,5,9,0,0]]}]})");
                     });
        w.transfer();
        auto* grid = w.grid("CihazAktarimGrid");
        QCOMPARE(modelOf(grid)->shownText(0, 5), QString("Aktarım Tamamlandı"));
        QCOMPARE(modelOf(grid)->shownText(0, 3), QString("100%"));
        QCOMPARE(modelOf(grid)->shownText(1, 5), QString("Bağlantı kurulamadı"));
        QVERIFY(w.find<QPushButton>("AktarButon")->isEnabled());
        QCOMPARE(w.folder.read("Hareketler.txt"),
                 std::string("007,001234,1,2024/03/05,08:07:00,1\r\n"
                             "007,000005,1,2024/03/05,09:00:00,1\r\n"));
        QVERIFY(w.ui.errors.empty());
    }

    // At the end of a run its report stands beside the window: the devices that failed or were
    // not reached first, named, then the devices done; a broken terminal ends only its device.
    void transferShowsItsReport() {
        MainWindow w(
            kCihazHeader +
                "7\tKap\xFD\t1\t3\t\t\t0\t1\t\t\t\t\t1\r\n"
                "8\tUzak\t2\t2\t\t\t5\t1\t\t\t\t\t1\r\n"
                "9\tOfis\t3\t2\t\t\t1\t1\t\t\t\t\t1\r\n"
                "10\tDepo\t4\t2\t\t\t2\t1\t\t\t\t\t1\r\n",
            [](TestFolder& folder) {
                folder.write("Backup/.keep", "");
                folder.write(
                    "SanalCihazlar.json",
                    R"({"terminals":[{"machineNumber":1,"usb":true,"log":)"
                    R"([[1234,1,2024,3,5,8,7,45],[5,1,2024,13,5,9,0,0]]},)"
                    R"({"machineNumber":3,"serialPort":1,"log":[[6,1,2024,3,5,8,0,0]],)"
                    R"("faults":{"errorAfterFetches":0,"errorText":"Hat koptu"}},)"
                    R"({"machineNumber":4,"serialPort":2,"log":[[8,1,2024,3,5,8,0,0]]}]})");
            });
        w.transfer();
        QVERIFY(w.ui.errors.empty());
        QCOMPARE(modelOf(w.grid("CihazAktarimGrid"))->shownText(3, 5),
                 QString("Aktarım Tamamlandı"));
        auto* report = w.form->findChild<QDialog*>("AktarimRaporuForm");
        QVERIFY(report && report->isVisible() && !report->isModal());
        const QStringList lines =
            report->findChild<QPlainTextEdit*>("RaporMemo")->toPlainText().split('\n');
        QCOMPARE(lines.mid(0, 3),
                 QStringList({"Sorunlu cihazlar (2):",
                              "  'Uzak' (8): Bağlantı kurulamadı: cihaz cevap vermedi; açık "
                              "olduğunu, bağlantı bilgilerini ve parolasını denetleyin. Kayıtları "
                              "cihazda duruyor.",
                              "  'Ofis' (9): Aktarım hata ile kesildi: Hat koptu. Kayıtlar "
                              "cihazda duruyor; bir sonraki aktarım onları okur."}));
        QVERIFY(
            lines.contains("  'Kapı' (7): 1 satır yazıldı; 1 kayıt dosyalara yazılmadı: 1 "
                           "kaydın tarihi ya da saati geçersiz."));
        QCOMPARE(report->findChild<QLabel*>("SonucLabel")->text(),
                 QString("2 kayıt aktarıldı: 2 cihaz tamamlandı, 1 cihaza bağlanılamadı. 1 cihazda "
                         "aktarım hata ile kesildi."));
        // The next run's report takes the same window.
        w.transfer();
        QCOMPARE(w.form->findChildren<QDialog*>("AktarimRaporuForm").size(), 1);
    }

    // With a thousand devices the one that failed is in sight when the report opens.
    void aFailureAmongAThousandDevicesIsSeenWithoutScrolling() {
        QWidget parent;
        parent.show();
        RunReport report;
        for (int i = 1; i <= 1000; ++i)
            report.completed.push_back("'Cihaz" + std::to_string(i) + "' (" + std::to_string(i) +
                                       "): 10 satır yazıldı.");
        report.problems.push_back("'Depo' (1001): Bağlantı kurulamadı.");
        report.summary = "10000 kayıt aktarıldı: 1000 cihaz tamamlandı, 1 cihaza bağlanılamadı.";
        showRunReport(&parent, report);
        auto* text = parent.findChild<QPlainTextEdit*>("RaporMemo");
        QVERIFY(text->isVisible());
        QCOMPARE(text->verticalScrollBar()->value(), 0);
        QTextCursor failed(text->document()->findBlockByNumber(1));
        QCOMPARE(failed.block().text(), QString("  'Depo' (1001): Bağlantı kurulamadı."));
        QVERIFY(text->cursorRect(failed).bottom() < text->viewport()->height());
    }

    // The calendar of a date box speaks Turkish on an English system.
    void theCalendarIsTurkish() {
        const QLocale before;
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        MainWindow w;
        auto* box = w.find<DateBox>("TarihindenEdit");
        box->setDate(CalendarDate{2024, 3, 5});
        box->findChild<QAction*>("TakvimAction")->trigger();  // the calendar button of the box
        auto* calendar = w.form->findChild<QCalendarWidget*>();
        QVERIFY(calendar);
        auto* month = calendar->findChild<QToolButton*>("qt_calendar_monthbutton");
        QCOMPARE(month->text(), QString("Mart"));
        QLocale::setDefault(before);
        calendar->window()->close();
    }

    // "Otomatik aktarım" on the settings page: ticked, the system's scheduler starts the
    // windowless kestrova-otomatik for this folder (here the user's crontab, a stand-in; under
    // Wine the folder's task), with no --backups whatever "Cihazlardan yedekleri al" says, and
    // the frame says that it reads new records only; the page shows what is scheduled when it
    // opens, and "Son otomatik:" only runs that the schedule started.
    void scheduledTransfersFromTheSettingsPage() {
        MainWindow w({}, [](TestFolder& folder) {
            folder.write("Aktarim.log",
                         "=== Aktar\xFDm 14.12.2026 03:00:00 - 14.12.2026 03:00:02, ba\xFElatan: "
                         "zamanlay\xFD"
                         "c\xFD\r\n  Sonu\xE7: 12 kay\xFDt aktar\xFDld\xFD\r\n"
                         "=== Aktar\xFDm 15.12.2026 09:00:00 - 15.12.2026 09:00:01, ba\xFElatan: "
                         "kestrova-aktar\r\n  Sonu\xE7: 3 kay\xFDt aktar\xFDld\xFD\r\n");
        });
        auto* pages = w.find<QTabWidget>("Sayfalar");
        pages->setCurrentIndex(2);
        auto* frame = w.find<OtomatikAktarimBox>("OtomatikAktarimBox");
        frame->askPassword = [](const std::string&) {
            return std::optional<SecretText>(SecretText());
        };
        auto* box = w.find<QCheckBox>("OtomatikBox");
        QVERIFY(!box->isChecked());
        // Its lines wrap where the frame's width ends them.
        QCOMPARE(w.find<QLabel>("SonAktarimLabel")->text().simplified(),
                 QString("Son otomatik: 14.12.2026 03:00 Sonuç: 12 kayıt aktarıldı"));
        w.find<QCheckBox>("YedekBox")->click();  // a transfer by hand; never the schedule's
        box->click();
        QVERIFY(w.folder.read("Ayarlar.ini").find("OtomatikAktarim=1\r\n") != std::string::npos);
        QVERIFY(w.find<QLabel>("NotLabel")->text().startsWith("Yalnızca yeni kayıtları okur."));
        auto* interval = w.find<QComboBox>("AralikCombo");
        w.find<QRadioButton>("AralikRadio")->click();
        interval->setCurrentIndex(interval->findText("15 dakikada bir"));
        emit interval->activated(interval->currentIndex());
        const auto held = readInstalledSchedule(w.context);
        QVERIFY(held.has_value());
        QVERIFY(!held->backups);
#ifndef _WIN32
        const std::string folder = w.folder.path().substr(0, w.folder.path().size() - 1);
        QCOMPARE(crontab_->text(), "# Kestrova Otomatik Aktarım: " + folder + "\n*/15 * * * * '" +
                                       scheduledProgramPath() + "' --folder '" + folder + "'\n");
        // Changed outside the program: the page shows what is scheduled when it opens.
        crontab_->set("# Kestrova Otomatik Aktarım: " + folder + "\n30 6 * * * 'x' --folder '" +
                      folder + "'\n");
        pages->setCurrentIndex(0);
        pages->setCurrentIndex(2);
        QVERIFY(w.find<QRadioButton>("GunlukRadio")->isChecked());
        QCOMPARE(w.find<QTimeEdit>("SaatEdit")->time(), QTime(6, 30));
#endif
        box->click();
        QVERIFY(w.folder.read("Ayarlar.ini").find("OtomatikAktarim=0\r\n") != std::string::npos);
        QVERIFY(!readInstalledSchedule(w.context).has_value());
        QVERIFY(w.ui.errors.empty());
    }

    // A last scheduled run whose result is longer than the frame has room for shows whole lines
    // only, the last one ending in "…", and the whole result in its tool tip.
    void aLongLastRunResultEndsInAnEllipsis() {
        // In the program's look, whose small font the frame is made for.
        struct Look {
            QString before = qApp->styleSheet();
            Look() { qApp->setStyleSheet(kestrovaStyleSheet()); }
            ~Look() { qApp->setStyleSheet(before); }
        } look;
        const std::string result =
            "Sonu\xE7: 1234 kay\xFDt aktar\xFDld\xFD: 250 cihaz tamamland\xFD, 43 cihaza "
            "ba\xF0lan\xFDlamad\xFD. 2 cihazda aktar\xFDm hata ile kesildi. 1 cihaz "
            "aktar\xFDlmad\xFD.";
        MainWindow w({}, [&](TestFolder& folder) {
            folder.write("Aktarim.log",
                         "=== Aktar\xFDm 14.12.2026 03:00:00 - 14.12.2026 03:04:12, ba\xFElatan: "
                         "zamanlay\xFD"
                         "c\xFD\r\n  " +
                             result + "\r\n");
        });
        w.find<QTabWidget>("Sayfalar")->setCurrentIndex(2);
        auto* label = w.find<QLabel>("SonAktarimLabel");
        const QString shown = label->text();
        const QFontMetrics metrics(label->font());
        const QStringList lines = shown.split('\n');
        QVERIFY2(lines.size() * metrics.lineSpacing() <= label->contentsRect().height(),
                 qPrintable(shown));
        for (const QString& line : lines)
            QVERIFY2(metrics.horizontalAdvance(line) <= label->contentsRect().width(),
                     qPrintable(line));
        QVERIFY2(shown.startsWith("Son otomatik: 14.12.2026 03:00\nSonuç: 1234 kayıt"),
                 qPrintable(shown));
        QVERIFY2(shown.endsWith(QChar(0x2026)), qPrintable(shown));
        QVERIFY(label->toolTip().endsWith(QString::fromStdString(cp1254ToUtf8(result))));
    }

#ifndef _WIN32
    // A crontab entry changed by hand that the frame's choices cannot show is shown as it is,
    // read-only, and left alone.
    void aCrontabEntryTheFrameCannotShowIsShownAsItIs() {
        MainWindow w;
        const std::string folder = w.folder.path().substr(0, w.folder.path().size() - 1);
        auto* pages = w.find<QTabWidget>("Sayfalar");
        auto* box = w.find<QCheckBox>("OtomatikBox");
        for (const std::string times : {"*/7 * * * *", "30 7 * * 1-5"}) {
            const std::string text = "# Kestrova Otomatik Aktarım: " + folder + "\n" + times +
                                     " '" + scheduledProgramPath() + "' --folder '" + folder +
                                     "'\n";
            crontab_->set(text);
            pages->setCurrentIndex(0);
            pages->setCurrentIndex(2);
            QVERIFY(box->isChecked());
            QVERIFY(!box->isEnabled());
            QVERIFY(!w.find<QComboBox>("AralikCombo")->isEnabled());
            QVERIFY(w.find<QLabel>("NotLabel")->text().contains(QString::fromStdString(times)));
            QCOMPARE(crontab_->text(), text);
        }
        QVERIFY(w.ui.messages.empty());
        QVERIFY(w.ui.errors.empty());
    }

    // A schedule of an earlier version read the whole log at every run (--backups): the page
    // rewrites it without and says so.
    void anEarlierScheduleWithBackupsIsRewritten() {
        MainWindow w({}, [](TestFolder& folder) {
            folder.write("Ayarlar.ini", "[Ayarlar]\r\nOtomatikAktarim=1\r\nOtomatikYedek=1\r\n");
        });
        const std::string folder = w.folder.path().substr(0, w.folder.path().size() - 1);
        crontab_->set("# Kestrova Otomatik Aktarım: " + folder +
                      "\n0 7 * * * 'kestrova-aktar' --folder '" + folder + "' --backups\n");
        w.find<QTabWidget>("Sayfalar")->setCurrentIndex(2);
        QVERIFY(w.find<QCheckBox>("OtomatikBox")->isChecked());
        QCOMPARE(w.ui.messages.size(), std::size_t(1));
        QVERIFY(w.ui.messages[0].find("yalnızca yeni kayıtları okur") != std::string::npos);
        QVERIFY(crontab_->text().find("--backups") == std::string::npos);
        QVERIFY(crontab_->text().find("kestrova-otomatik' --folder") != std::string::npos);
        QVERIFY(w.folder.read("Ayarlar.ini").find("OtomatikYedek=0\r\n") != std::string::npos);
    }
#endif

    // An Ayarlar.ini that exists but cannot be read: start-up says so, and neither the window's
    // creation nor opening the settings page ends the program.
    void anUnreadableSettingsFileIsSaidNotFatal() {
        std::unique_ptr<MainWindow> w;  // goes after the wrapper, which reads nothing then
        test::FaultyFileSystem unreadable;
        w = std::make_unique<MainWindow>(std::string(), [&](TestFolder& folder) {
            folder.write("Ayarlar.ini", "[Ayarlar]\r\n");
            unreadable.failReadOf(folder.file("Ayarlar.ini"));
        });
        QCOMPARE(w->ui.errors.size(), std::size_t(1));
        QVERIFY(w->ui.errors[0].find("Ayarlar.ini") != std::string::npos);
        auto* pages = w->find<QTabWidget>("Sayfalar");
        pages->setCurrentIndex(2);
        QVERIFY(w->form->isVisible());
        // Said once, not again at every opening of the page.
        const std::size_t said = w->ui.errors.size();
        pages->setCurrentIndex(0);
        pages->setCurrentIndex(2);
        QCOMPARE(w->ui.errors.size(), said);
    }

    // During a run the schedule's frame is off: its password question would open inside a
    // terminal call's wait and hold the run, with the folder's lock, until answered.
    void theScheduleFrameIsOffDuringARun() {
        MainWindow w(kSlowDevices, slowTerminalsOneAtATime);
        auto* pages = w.find<QTabWidget>("Sayfalar");
        auto* frame = w.find<OtomatikAktarimBox>("OtomatikAktarimBox");
        bool offDuringCall = false;
        whileRunning(w, [&] {
            if (w.worker->busy() && !offDuringCall) {
                pages->setCurrentIndex(2);
                offDuringCall =
                    !frame->isEnabled() && !w.find<QCheckBox>("OtomatikBox")->isEnabled();
                pages->setCurrentIndex(0);
            }
        });
        w.transfer();
        QVERIFY(offDuringCall);
        QVERIFY(frame->isEnabled());
        QVERIFY(w.ui.questions.empty());
    }

    // While a slow terminal answers a call, the window answers: a click on another page takes
    // effect at once, and "Durdur" says at once that it was heard. Pressed while the second
    // terminal is being reached, the run stops after that call: the first device's records are
    // in the files, the second's stay on its terminal, and the next run takes them, each once.
    void theWindowAnswersDuringACallAndDurdurStopsAfterIt() {
        MainWindow w(kSlowDevices, slowTerminalsOneAtATime);
        auto* pages = w.find<QTabWidget>("Sayfalar");
        auto* durdur = w.find<QPushButton>("DurdurButon");
        bool pageAnswered = false, stopHeard = false;
        whileRunning(w, [&] {
            if (!pageAnswered && shownStatus(w, 0) == kBilgilerAktariliyor) {
                QVERIFY(w.worker->busy());
                QTest::mouseClick(pages->tabBar(), Qt::LeftButton, {},
                                  pages->tabBar()->tabRect(1).center());
                pageAnswered = pages->currentIndex() == 1;
                pages->setCurrentIndex(0);
            }
            if (!stopHeard && shownStatus(w, 1) == kBaglantiKuruluyor && w.worker->busy()) {
                QTest::mouseClick(durdur, Qt::LeftButton);
                stopHeard =
                    durdur->text() == QString::fromUtf8(kDurduruluyor) && !durdur->isEnabled();
            }
        });
        w.transfer();
        QVERIFY(pageAnswered);
        QVERIFY(stopHeard);
        QCOMPARE(shownStatus(w, 0), QString(kAktarimTamamlandi));
        QCOMPARE(shownStatus(w, 1), QString(kAktarimDurduruldu));
        QCOMPARE(outputLines(w), 2);
        QVERIFY(w.find<QPushButton>("AktarButon")->isEnabled());
        // The report, in the run log too, says how the run was stopped.
        QVERIFY(
            cp1254ToUtf8(w.folder.read("Aktarim.log")).find("durduruldu (\"Durdur\" düğmesiyle)") !=
            std::string::npos);

        w.transfer();
        QCOMPARE(shownStatus(w, 1), QString(kAktarimTamamlandi));
        QCOMPARE(outputLines(w), 5);
        const std::string lines = readWholeFile(w.context.OutputFilePath);
        for (const char* person : {",000101,", ",000102,", ",000201,", ",000202,", ",000203,"})
            QCOMPARE(countOf(lines, person), 1);
    }

    // An output file in Ayarlar.ini that names the device list is said at start, and the run
    // refuses it the same way without touching a terminal.
    void anOutputFileNamingTheDeviceListIsSaidAtStart() {
        MainWindow w(kTwoDevices, [](TestFolder& folder) {
            folder.write("Ayarlar.ini",
                         "[Ayarlar]\r\nKayitDosyasi=" + folder.file("Cihazlar.Dat") + "\r\n");
        });
        QCOMPARE(w.ui.messages.size(), std::size_t(1));
        QVERIFY(w.ui.messages[0].find("Cihazlar.Dat' kullanılamaz") != std::string::npos);
        const std::string list = w.file();
        w.transfer();
        QVERIFY(w.recorder.calls.empty() ||
                w.recorder.calls == std::vector<std::string>{"Disconnect"});
        QCOMPARE(w.file(), list);
    }

    // With the default of several terminals in hand both slow terminals are read side by side,
    // the count beside the buttons says how many have ended, and the files hold each record
    // once. The settings page's box, typed into, is saved at once.
    void severalTerminalsAreReadSideBySideAndCounted() {
        MainWindow w(kSlowDevices, slowTerminals);
        w.ui.onProcessEvents = [] { QApplication::processEvents(); };  // as the window's own
        auto* count = w.find<QLabel>("AktarimSayacLabel");
        bool sideBySide = false;
        QStringList counts;
        whileRunning(w, [&] {
            if (shownStatus(w, 0) == kBilgilerAktariliyor &&
                shownStatus(w, 1) == kBilgilerAktariliyor)
                sideBySide = true;
            if (!count->text().isEmpty() && !counts.contains(count->text()))
                counts << count->text();
        });
        w.transfer();
        QVERIFY(sideBySide);
        QCOMPARE(shownStatus(w, 0), QString(kAktarimTamamlandi));
        QCOMPARE(shownStatus(w, 1), QString(kAktarimTamamlandi));
        QCOMPARE(count->text(), QStringLiteral("2 / 2 cihaz bitti"));
        QVERIFY(counts.contains(QStringLiteral("0 / 2 cihaz bitti")));
        QCOMPARE(outputLines(w), 5);

        w.find<QTabWidget>("Sayfalar")->setCurrentIndex(2);
        auto* inHand = w.find<QSpinBox>("AyniAndaEdit");
        QCOMPARE(inHand->value(), kVarsayilanAyniAnda);
        inHand->setFocus();
        QTest::keyClick(inHand, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(inHand, "8");
        QVERIFY(w.folder.read("Ayarlar.ini").find("AyniAndaCihaz=8\r\n") != std::string::npos);
        QCOMPARE(w.context.AyniAndaCihaz, 8);
    }

    // What a transfer says while it holds the folder's lock is said once it has let go of it, so
    // that a scheduled run never waits behind a box.
    void aTransfersMessagesWaitUntilItsLockIsReleased() {
        MainWindow w(kCihazHeader + "7\tKap\xFD\t1\t3\t\t\t0\t0\t\t\t\t\t1\r\n");
        std::vector<bool> lockFree;
        w.ui.onMessage = [&](const std::string&) {
            lockFree.push_back(FileLock::tryFor(transferLockPath(w.context), 0).has_value());
        };
        w.transfer();
        QCOMPARE(w.ui.messages, std::vector<std::string>{kEnAzBirCihaz});
        QCOMPARE(lockFree, std::vector<bool>{true});
    }

    // Closing during a run asks, without holding the run up, whether to stop after the device in
    // hand and close then: "Hayır" leaves the run and the window as they were; "Evet" stops the
    // run after the device in hand and closes the window when it has ended.
    void closingDuringARunAsksAndClosesAfterTheDevice() {
        // The second terminal is read for seconds: under Wine in a virtual X server hiding an
        // answered box takes up to two, while the run goes on.
        MainWindow w(kSlowDevices, [](TestFolder& folder) {
            slowTerminalsOf(folder, 1000);
            folder.write("Ayarlar.ini", "[Ayarlar]\r\nAyniAndaCihaz=1\r\n");
        });
        int asked = 0;
        bool answerNo = true, duringTheRun = false;
        whileRunning(w, [&] {
            if (asked == 0 && shownStatus(w, 0) == kBilgilerAktariliyor) {
                ++asked;
                answerClose(QMessageBox::No);
                w.form->close();
                QVERIFY(w.form->isVisible());
            } else if (asked == 1 && shownStatus(w, 0) == kAktarimTamamlandi && answerNo) {
                answerNo = false;
                duringTheRun = !w.find<QPushButton>("DurdurButon")->isHidden();
                // Answered while the next device is read; the run was not held up meanwhile.
                answerClose(QMessageBox::Yes);
                w.form->close();
            }
        });
        w.transfer();
        QVERIFY(!answerNo);
        QVERIFY(duringTheRun);
        QVERIFY(!w.form->isVisible());
        QCOMPARE(shownStatus(w, 0), QString(kAktarimTamamlandi));
        QVERIFY(w.ui.messages.empty() ||
                w.ui.messages.back().find("durduruldu") != std::string::npos);
        const int lines = outputLines(w);
        // The second device was either in hand (finished) or not begun (left on its terminal).
        QVERIFY(lines == 2 || lines == 5);
        QCOMPARE(shownStatus(w, 1), QString(lines == 5 ? kAktarimTamamlandi : kAktarimDurduruldu));
        if (lines == 2)
            QVERIFY(cp1254ToUtf8(w.folder.read("Aktarim.log"))
                        .find("durduruldu (pencerenin kapatılmasıyla)") != std::string::npos);
    }

    // A device list read only in part: after the error the operator is asked (Enter keeps the
    // file), and a tick is then not saved over the file, with a message that says so.
    void aPartlyReadDeviceListIsNotSavedOver() {
        const std::string devices =
            kCihazHeader + "1\tBir\t1\t3\t\t\t0\t1\t\t\t\t\t0\r\n2\tIki\tabc\r\n";
        MainWindow w(devices);
        QCOMPARE(w.ui.errors.size(), std::size_t(1));
        QCOMPARE(w.ui.questions.size(), std::size_t(1));
        QVERIFY(w.ui.questions[0].find("yalnızca 1 satırı yüklendi") != std::string::npos);
        QVERIFY(w.ui.questions[0].ends_with("|Hayır"));
        w.find<QTabWidget>("Sayfalar")->setCurrentIndex(1);
        clickCheck(w.grid("CihazGrid"), 0, 0);
        QCOMPARE(w.file(), devices);
        QCOMPARE(w.ui.errors.size(), std::size_t(2));
        QVERIFY(w.ui.errors[1].find("Değişiklik kaydedilemedi") != std::string::npos);
    }

    // A transfer that was cut off is said at start with its device, and that device's log is
    // not erased until it is finished.
    void anUnfinishedTransferIsSaidAndGuardsTheLog() {
        MainWindow w(
            kCihazHeader + "7\tGiris\t2\t3\t\t\t0\t1\t\t\t\t\t0\r\n", [](TestFolder& folder) {
                folder.write("Yarim/Cihaz007-20261215-120000-1-1.yarim",
                             "KestrovaYarimAktarim=2\r\nDurum=Basladi\r\nCihazAdi=Giris\r\n"
                             "CihazNo=7\r\nMakineNo=2\r\nSon\r\n");
            });
        QCOMPARE(w.ui.messages.size(), std::size_t(1));
        QVERIFY(w.ui.messages[0].starts_with("Yarım kalan aktarım var: 'Giris' (7)."));
        w.find<QTabWidget>("Sayfalar")->setCurrentIndex(1);
        w.chooseRow(0);
        w.ui.answers = {true};
        w.click("YedekSilButon");
        QVERIFY(w.recorder.calls.empty());
        QCOMPARE(w.ui.messages.back(), yarimAktarimVarMesaji("'Giris' (7)"));
        QCOMPARE(w.ui.questions.size(), std::size_t(0));
    }

    void startupErrorIsShownWithAFullStop() {
        MainWindow w("CihazNo\tMakineNo\r\n1\tabc\r\n");
        QCOMPARE(w.ui.errors.size(), std::size_t(1));
        QVERIFY(w.ui.errors[0].find("MakineNo") != std::string::npos);
        QCOMPARE(w.ui.errors[0].back(), '.');
        QVERIFY(!w.context.DataModul.PersonelTable.isOpen());
    }

  private:
#ifndef _WIN32
    std::unique_ptr<FakeCrontab> crontab_;
#endif
};

QTEST_MAIN(AnaFormTest)
#include "AnaFormTest.moc"
