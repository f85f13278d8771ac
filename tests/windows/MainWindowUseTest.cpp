// The main window as an operator with a long device list uses it: the keyboard alone (Tab,
// Alt letters, Insert and Delete), a window made larger and opened again, a click on a header
// and a search.
#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QToolTip>

#include "MainWindowFixture.h"
#include "ModalHelper.h"
#include "devices/DeviceList.h"
#include "forms/CihazUnit.h"
#include "forms/PersonelSecimUnit.h"
#include "forms/PersonelUnit.h"
#include "widgets/QtDialogs.h"
#include "widgets/Style.h"

using namespace kestrova;
using namespace kestrova::test;

namespace {

std::string deviceRow(int number, const std::string& name, int ticked) {
    return std::to_string(number) + "\t" + name + "\t" + std::to_string(number) + "\t1\t10.0.0." +
           std::to_string(number % 250) + "\t0\t5005\t" + std::to_string(ticked) +
           "\t\t\t\t\t0\r\n";
}

// `count` devices "Şube 0001" and on, every `tickEvery`th one ticked.
std::string devices(int count, int tickEvery = 0) {
    std::string file = kCihazHeader;
    for (int n = 1; n <= count; ++n) {
        char name[40];
        std::snprintf(name, sizeof name,
                      "\xDE"
                      "ube %04d",
                      n);  // "Şube" in Windows-1254
        file += deviceRow(n, name, tickEvery > 0 && n % tickEvery == 0 ? 1 : 0);
    }
    return file;
}

bool active(QWidget* window) {
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}

QString focused() {
    QWidget* w = QApplication::focusWidget();
    return w ? w->objectName() : QString();
}

void tab() {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
}

// The Alt letters of a window's buttons, tick boxes and option buttons; "YOK:" and the name of
// one without.
QStringList altLetters(QWidget* window) {
    QStringList letters;
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>()) {
        if (b->window() != window) continue;  // a dialog of its own
        if (!qobject_cast<QPushButton*>(b) && !qobject_cast<QCheckBox*>(b) &&
            !qobject_cast<QRadioButton*>(b))
            continue;                                    // the small buttons inside boxes
        if (b->objectName() == "KayitSilbox") continue;  // never shown
        const QRegularExpressionMatch mark = QRegularExpression("&([^&])").match(b->text());
        QString letter = mark.hasMatch() ? mark.captured(1).toUpper() : QString();
        if (letter.isEmpty() && !b->shortcut().isEmpty()) letter = b->shortcut().toString();
        if (letter.isEmpty()) letters << "YOK:" + b->objectName();
        letters << letter;
    }
    return letters;
}

int headerX(QTableView* grid, int column) {
    return grid->horizontalHeader()->sectionViewportPosition(column) +
           grid->horizontalHeader()->sectionSize(column) / 2;
}

void clickHeader(QTableView* grid, int column) {
    QTest::mouseClick(grid->horizontalHeader()->viewport(), Qt::LeftButton, {},
                      QPoint(headerX(grid, column), grid->horizontalHeader()->height() / 2));
}

QStringList shownNames(QTableView* grid) {
    QStringList names;
    for (int row = 0; row < grid->model()->rowCount(); ++row)
        names << grid->model()->index(row, 2).data().toString();
    return names;
}

}  // namespace

class MainWindowUseTest : public QObject {
    Q_OBJECT

  private slots:
    // Tab goes from control to control, never from cell to cell: from the page tabs into the
    // page in front, then "Kapat" (which Space would press), with 4 devices in the grid.
    void tabMovesBetweenControls() {
        MainWindow w(devices(4));
        QVERIFY(active(w.form.get()));
        auto* pages = w.find<QTabWidget>("Sayfalar");
        pages->tabBar()->setFocus();
        QStringList walk;
        for (int i = 0; i < 3; ++i) {
            tab();
            walk << focused();
        }
        QCOMPARE(walk, QStringList({"CihazAktarimGrid", "AktarButon", "cxButton1"}));

        pages->setCurrentIndex(1);
        pages->tabBar()->setFocus();
        walk.clear();
        for (int i = 0; i < 4; ++i) {
            tab();
            walk << focused();
        }
        QCOMPARE(walk,
                 QStringList({"CihazAraEdit", "CihazGrid", "CihazEkleButon", "CihazDuzenleButon"}));
        // Arrows move within the grid.
        auto* grid = w.grid("CihazGrid");
        grid->setFocus();
        w.chooseRow(0);
        QTest::keyClick(grid, Qt::Key_Down);
        QCOMPARE(w.context.DataModul.CihazTable.asInteger("CihazNo"), 2);
    }

    // Every button of every window has an Alt letter of its own in that window.
    void everyButtonHasItsOwnAltLetter() {
        MainWindow w(devices(2));
        TPersonelForm personel(w.context, w.recorder, w.ui, w.form->cihazSecimForm(), w.form.get());
        startEditDevice(w.context);
        TCihazForm device(w.context, w.ui, w.form.get());
        const std::vector<QWidget*> windows{w.form.get(),
                                            &device,
                                            w.form->cihazSecimForm(),
                                            w.form->zamanAyarForm(),
                                            &personel,
                                            personel.personelSecimForm()};
        for (QWidget* window : windows) {
            const QStringList letters = altLetters(window);
            QVERIFY2(!letters.join(",").contains("YOK:"),
                     qPrintable(window->objectName() + ": " + letters.join(",")));
            QStringList unique = letters;
            unique.removeDuplicates();
            QVERIFY2(unique.size() == letters.size(),
                     qPrintable(window->objectName() + ": " + letters.join(",")));
        }
        device.IptalButonClick();
        // Captions keep their words.
        QCOMPARE(w.find<QPushButton>("CihazSilButon")->text().remove('&'), QString("Sil"));
        QCOMPARE(w.find<QPushButton>("ZamanAyarButon")->text().remove('&'),
                 QString("Tarih/Saat Ayarla"));
    }

    // Space ticks the current device from whichever of its cells is current, and saves the list.
    void spaceTicksTheCurrentDeviceFromAnyColumn() {
        MainWindow w(devices(3));
        w.find<QTabWidget>("Sayfalar")->setCurrentIndex(1);
        auto* grid = w.grid("CihazGrid");
        grid->setFocus();
        grid->setCurrentIndex(grid->model()->index(1, 4));  // the IP address of the second
        QTest::keyClick(grid, Qt::Key_Space);
        QVERIFY(w.file().find("2\t\xDEube 0002\t2\t1\t10.0.0.2\t0\t5005\t1\t") !=
                std::string::npos);
        QTRY_VERIFY(w.find<QLabel>("CihazSayiLabel")->text().endsWith("1 seçili"));
        QTest::keyClick(grid, Qt::Key_Space);
        QVERIFY(w.file().find("2\t\xDEube 0002\t2\t1\t10.0.0.2\t0\t5005\t0\t") !=
                std::string::npos);
    }

    // The words the operator reads are spelt in Turkish: the grids' headers, the settings page's
    // label, the clock dialog's labels.
    void theWordsAreTurkish() {
        MainWindow w(devices(1));
        const auto headers = [&](const char* name) {
            QTableView* grid = w.grid(name);
            QStringList shown;
            for (int c = 0; c < grid->model()->columnCount(); ++c)
                if (!grid->isColumnHidden(c))
                    shown << grid->model()->headerData(c, Qt::Horizontal).toString();
            return shown;
        };
        QCOMPARE(headers("CihazAktarimGrid"),
                 QStringList({"Cihaz Adı", "Transfer Durumu", "Açıklama"}));
        QCOMPARE(headers("CihazGrid"), QStringList({"Seç", "Cz.No", "Cihaz Adı", "Bağlantı Tipi",
                                                    "IP Adresi", "Mk.No", "Parola", "Port"}));
        QCOMPARE(w.find<QLabel>("cxLabel5")->text(),
                 QString("Kayıtları aktarmak istediğiniz dosyayı seçin"));
        QStringList clock;
        for (const QLabel* label : w.form->zamanAyarForm()->findChildren<QLabel*>())
            if (label->objectName().isEmpty()) clock << label->text().trimmed();
        QCOMPARE(clock, QStringList({"Cihazın Tarih ve Saati :", "Bilgisayarın Tarih ve Saati :"}));
    }

    // A terminal that cannot be reached is said in the same words by every command on it, with
    // its name.
    void aFailedConnectionReadsTheSameInEveryCommand() {
        MainWindow w(devices(2));
        TPersonelForm personel(w.context, w.recorder, w.ui, w.form->cihazSecimForm(), w.form.get());
        w.recorder.connectResult = false;
        w.find<QTabWidget>("Sayfalar")->setCurrentIndex(1);
        w.chooseRow(0);
        w.ui.answers = {true, true};  // "Cihaz Şifre Sil" and "Yedekleri Sil" asked first
        for (const char* command :
             {"TestButon", "YetkiliSilButon", "YedekSilButon", "ZamanAyarButon"})
            w.click(command);
        for (const char* command : {"AlButon", "GonderButon"}) {
            onNextModal(
                [](QWidget* picker) { picker->findChild<QPushButton*>("GonderButon")->click(); });
            personel.findChild<QPushButton*>(command)->click();
        }
        QCOMPARE(w.ui.messages,
                 std::vector<std::string>(6, "'Şube 0001' (1) cihazı: Bağlantı kurulamadı."));
        QVERIFY(w.ui.errors.empty());
    }

    // When the device picker or the personnel window closes, the control the operator came from
    // has the focus again, so typing goes somewhere.
    void theFocusComesBackWhenAWindowCloses() {
        MainWindow w(devices(3));
        TPersonelForm personel(w.context, w.recorder, w.ui, w.form->cihazSecimForm(), w.form.get());
        w.form->setPersonelForm([&] { return static_cast<QDialog*>(&personel); });
        w.find<QTabWidget>("Sayfalar")->setCurrentIndex(2);
        w.find<QLineEdit>("AdresEdit")->setFocus();
        QWidget* afterPicker = nullptr;
        onNextModal(
            [&](QWidget* list) {
                list->findChild<QLineEdit*>("PersonelAraEdit")->setFocus();
                onNextModal([](QWidget* picker) { QTest::keyClick(picker, Qt::Key_Escape); },
                            "CihazSecimForm");
                list->findChild<QPushButton*>("AlButon")->click();
                afterPicker = list->focusWidget();
                QTest::keyClick(list, Qt::Key_Escape);
            },
            "PersonelForm");
        w.click("PersonelKayitButon");
        QVERIFY(afterPicker);
        QCOMPARE(afterPicker->objectName(), QString("PersonelGrid"));
        QCOMPARE(w.form->focusWidget()->objectName(), QString("PersonelKayitButon"));
        QVERIFY(w.recorder.calls.empty());
    }

    // Delete and Insert in the device grid are "Sil" and "Cihaz Ekle", with their questions; an
    // Alt letter presses its button.
    void deleteAndInsertKeysInTheDeviceGrid() {
        MainWindow w(devices(3));
        QVERIFY(active(w.form.get()));
        w.find<QTabWidget>("Sayfalar")->setCurrentIndex(1);
        auto* grid = w.grid("CihazGrid");
        grid->setFocus();
        w.chooseRow(1);
        QTest::keyClick(grid, Qt::Key_Delete);  // answered No
        QCOMPARE(w.ui.questions.size(), std::size_t(1));
        QCOMPARE(w.context.DataModul.CihazTable.rowCount(), 3);
        w.ui.answers.push_back(true);
        QTest::keyClick(grid, Qt::Key_Delete);
        QCOMPARE(w.ui.questions.size(), std::size_t(2));
        QCOMPARE(w.ui.questions.front(), w.ui.questions.back());
        QCOMPARE(shownNames(grid), QStringList({"Şube 0001", "Şube 0003"}));
        QVERIFY(w.file().find("\xDE"
                              "ube 0002") == std::string::npos);

        QString opened;
        QPoint middle;
        onNextModal([&](QWidget* dialog) {
            opened = dialog->objectName();
            middle = dialog->geometry().center();
            dialog->findChild<QPushButton*>("IptalButon")->click();
        });
        QTest::keyClick(grid, Qt::Key_Insert);
        QCOMPARE(opened, QString("CihazForm"));
        // Over the main window, as a dialog opens.
        QVERIFY(w.form->geometry().contains(middle));
        QCOMPARE(w.context.DataModul.CihazTable.rowCount(), 2);

        opened.clear();
        onNextModal([&](QWidget* dialog) {
            opened = dialog->objectName();
            dialog->findChild<QPushButton*>("IptalButon")->click();
        });
        QVERIFY(active(w.form.get()));
        QTest::keyClick(grid, Qt::Key_D, Qt::AltModifier);  // "&Düzenle", pressed as if clicked
        QTRY_COMPARE(opened, QString("CihazForm"));
    }

    // The question's default button is marked: the one Enter presses has its own frame.
    void theDefaultAnswerIsMarked() {
        const QString sheet = qApp->styleSheet();
        qApp->setStyleSheet(kestrovaStyleSheet());
        QWidget parent;
        QtDialogs dialogs;
        dialogs.setParent(&parent);
        for (const bool defaultNo : {false, true}) {
            QImage yes, no;
            bool yesIsDefault = false;
            onNextModal([&](QWidget* shown) {
                auto* box = qobject_cast<QMessageBox*>(shown);
                QVERIFY(box);
                box->button(QMessageBox::Yes)->clearFocus();
                box->button(QMessageBox::No)->clearFocus();
                yesIsDefault = box->defaultButton() == box->button(QMessageBox::Yes);
                yes = box->button(QMessageBox::Yes)->grab().toImage();
                no = box->button(QMessageBox::No)->grab().toImage();
                box->button(QMessageBox::No)->click();
            });
            defaultNo ? dialogs.confirmDefaultNo("UYARI", "Emin misiniz?")
                      : dialogs.confirm("UYARI", "Emin misiniz?");
            QCOMPARE(yesIsDefault, !defaultNo);
            // The left edge: the default button's frame is darker and thicker.
            const QColor marked = (yesIsDefault ? yes : no).pixelColor(1, yes.height() / 2);
            const QColor plain = (yesIsDefault ? no : yes).pixelColor(1, no.height() / 2);
            QVERIFY2(marked != plain, qPrintable(marked.name() + " " + plain.name()));
        }
        qApp->setStyleSheet(sheet);
    }

    // The control with the focus shows it: the grid and a button have a frame of their own then.
    void theFocusIsShown() {
        const QString sheet = qApp->styleSheet();
        qApp->setStyleSheet(kestrovaStyleSheet());
        MainWindow w(devices(3));
        QVERIFY(active(w.form.get()));
        auto* grid = w.grid("CihazAktarimGrid");
        auto* button = w.find<QPushButton>("AktarButon");
        const auto edge = [](QWidget* widget) {
            return widget->grab().toImage().pixelColor(0, widget->height() / 2);
        };
        button->setFocus();
        const QColor gridWithout = edge(grid), buttonWith = edge(button);
        grid->setFocus();
        const QColor gridWith = edge(grid), buttonWithout = edge(button);
        qApp->setStyleSheet(sheet);
        QVERIFY2(gridWith != gridWithout, qPrintable(gridWith.name()));
        QVERIFY2(buttonWith != buttonWithout, qPrintable(buttonWith.name()));
    }

    // A larger window gives the grids the room: the names show whole first, then every column
    // widens (not the last one alone), and the settings page stays in the middle; the corner
    // button stays in the corner.
    void theGridsGrowWithTheWindow() {
        const std::string longName = "Kap\xFD 178 Merkez Giri\xFE Binas\xFD Do\xF0u";
        MainWindow w(devices(40) + deviceRow(41, longName, 1));
        auto* pages = w.find<QTabWidget>("Sayfalar");
        auto* transfer = w.grid("CihazAktarimGrid");
        auto* devices = w.grid("CihazGrid");
        const QSize before = transfer->size();
        const int portBefore = devices->columnWidth(7);
        const auto nameWhole = [&](QTableView* grid) {
            const QModelIndex cell = grid->model()->index(40, 2);
            return grid->fontMetrics().horizontalAdvance(cell.data().toString()) <=
                   grid->visualRect(cell).width() - 8;  // the cell's margins
        };
        QVERIFY(!nameWhole(devices));
        w.form->resize(1000, 700);
        pages->setCurrentIndex(1);
        QApplication::processEvents();
        QVERIFY2(transfer->height() > before.height() + 250,
                 qPrintable(QString::number(transfer->height())));
        QVERIFY(transfer->width() > before.width() + 500);
        QVERIFY(devices->height() > before.height() + 200);
        QVERIFY(nameWhole(transfer));
        QVERIFY(nameWhole(devices));
        QVERIFY2(devices->columnWidth(7) < 2 * portBefore,
                 qPrintable(QString::number(devices->columnWidth(7))));
        for (QTableView* grid : {transfer, devices})
            QVERIFY(!grid->horizontalScrollBar()->isVisible());
        pages->setCurrentIndex(2);
        QApplication::processEvents();
        auto* settings = w.find<QWidget>("AyarIcerik");
        const QWidget* page = pages->currentWidget();
        const int middle = settings->mapTo(page, settings->rect().center()).x();
        QVERIFY2(std::abs(middle - page->width() / 2) <= 2, qPrintable(QString::number(middle)));
        auto* close = w.find<QPushButton>("cxButton1");
        QVERIFY(w.form->width() - close->geometry().right() < 20);
        QVERIFY(w.form->height() - close->geometry().bottom() < 20);
    }

    // The window opens again where it was closed, per program folder; a place no screen shows
    // is not taken.
    void theWindowOpensWhereItWasClosed() {
        MainWindow w(devices(2));
        const QRect area = w.form->screen()->availableGeometry();
        const QRect place(area.left() + 40, area.top() + 50, 500, 400);
        w.form->setGeometry(place);
        QVERIFY(w.form->close());
        QVERIFY(w.folder.read("Ayarlar.ini")
                    .find("AnaPencere=" + std::to_string(place.left()) + "," +
                          std::to_string(place.top()) + ",500,400,0") != std::string::npos);
        {
            ProgramContext again(w.folder.path());
            TAnaForm reopened(again, w.recorder, w.ui);
            reopened.show();
            QCOMPARE(reopened.geometry(), place);
        }
        // Maximised: the grid takes the screen; it opens maximised again, and its size before.
        {
            ProgramContext again(w.folder.path());
            TAnaForm maximised(again, w.recorder, w.ui);
            maximised.show();
            const int rows = maximised.findChild<QTableView*>("CihazAktarimGrid")->height();
            maximised.showMaximized();
            QTRY_VERIFY(maximised.findChild<QTableView*>("CihazAktarimGrid")->height() >
                        rows + 100);
            QVERIFY(maximised.close());
        }
        QVERIFY(w.folder.read("Ayarlar.ini").find(",500,400,1") != std::string::npos);
        {
            ProgramContext again(w.folder.path());
            TAnaForm reopened(again, w.recorder, w.ui);
            reopened.show();
            QVERIFY(reopened.isMaximized());
        }
        for (const char* saved : {"AnaPencere=9000,9000,500,400,0", "AnaPencere=10,10,9000,9000,0",
                                  "AnaPencere=bozuk"}) {
            w.folder.write("Ayarlar.ini", std::string("[Pencere]\r\n") + saved + "\r\n");
            ProgramContext again(w.folder.path());
            TAnaForm reopened(again, w.recorder, w.ui);
            reopened.show();
            QVERIFY2(area.contains(reopened.frameGeometry()), saved);
        }
    }

    // Names sort as people read the numbers in them: 1, 2, 10, 105, 113, not 1, 10, 105.
    void namesSortByTheNumbersInThem() {
        std::string file = kCihazHeader;
        int n = 0;
        for (const char* name : {"113", "1", "Kap\xFD 10", "105", "10", "2", "Kap\xFD 2"})
            file += deviceRow(++n, name, 0);
        MainWindow w(file);
        w.find<QTabWidget>("Sayfalar")->setCurrentIndex(1);
        auto* grid = w.grid("CihazGrid");
        clickHeader(grid, 2);
        QCOMPARE(shownNames(grid),
                 QStringList({"1", "2", "10", "105", "113", "Kapı 2", "Kapı 10"}));
    }

    // A click on a header sorts the grid, not the table; the row chosen in the sorted grid is
    // the one a command and a tick act on.
    void aHeaderClickSortsAndCommandsFollowTheShownRow() {
        MainWindow w(kCihazHeader + deviceRow(1, "Kuzey", 0) + deviceRow(2, "Ambar", 0) +
                     deviceRow(3, "Merkez", 0));
        w.find<QTabWidget>("Sayfalar")->setCurrentIndex(1);
        auto* grid = w.grid("CihazGrid");
        clickHeader(grid, 2);
        QCOMPARE(shownNames(grid), QStringList({"Ambar", "Kuzey", "Merkez"}));
        clickHeader(grid, 2);
        QCOMPARE(shownNames(grid), QStringList({"Merkez", "Kuzey", "Ambar"}));
        clickHeader(grid, 1);  // Cz.No, as numbers
        QCOMPARE(shownNames(grid), QStringList({"Kuzey", "Ambar", "Merkez"}));
        clickHeader(grid, 2);

        // Ticking the second row shown ("Kuzey") ticks device 1 in the file.
        clickCheck(grid, 1, 0);
        QVERIFY(w.file().find("\n1\tKuzey\t1\t1\t10.0.0.1\t0\t5005\t1\t") != std::string::npos);
        QVERIFY(w.file().find("\n3\tMerkez\t3\t1\t10.0.0.3\t0\t5005\t0\t") != std::string::npos);

        // The third row shown is the current device for "Sil".
        grid->setCurrentIndex(grid->model()->index(2, 1));
        QCOMPARE(w.context.DataModul.CihazTable.asText("CihazAdi"), std::string("Merkez"));
        w.ui.answers.push_back(true);
        w.click("CihazSilButon");
        QCOMPARE(shownNames(grid), QStringList({"Ambar", "Kuzey"}));
        QVERIFY(w.file().find("Merkez") == std::string::npos);
        QVERIFY(grid->currentIndex().isValid());
        const int shownCurrent = grid->currentIndex().row();
        QCOMPARE(QString::fromStdString(w.context.DataModul.CihazTable.asText("CihazAdi")),
                 grid->model()->index(shownCurrent, 2).data().toString());
    }

    // The search narrows the grid by number, name or address and the count says so, with the
    // Turkish thousands separator; a device left out is never the one a command acts on.
    void theSearchNarrowsTheGridWithItsCount() {
        MainWindow w(devices(1000, 83));
        w.find<QTabWidget>("Sayfalar")->setCurrentIndex(1);
        auto* grid = w.grid("CihazGrid");
        auto* search = w.find<QLineEdit>("CihazAraEdit");
        auto* count = w.find<QLabel>("CihazSayiLabel");
        QTRY_COMPARE(count->text(), QString("1.000 cihaz, 12 seçili"));
        QTest::keyClicks(search, "UBE 0101");  // letter case aside
        QTRY_COMPARE(count->text(), QString("1 / 1.000 cihaz, 12 seçili"));
        QCOMPARE(shownNames(grid), QStringList({"Şube 0101"}));
        QCOMPARE(w.context.DataModul.CihazTable.asInteger("CihazNo"), 101);
        search->clear();
        QTest::keyClicks(search, "10.0.0.249");
        QCOMPARE(shownNames(grid),
                 QStringList({"Şube 0249", "Şube 0499", "Şube 0749", "Şube 0999"}));
        // A tick taken off a shown device ("Şube 0249") counts at once.
        clickCheck(grid, 0, 0);
        QTRY_COMPARE(count->text(), QString("4 / 1.000 cihaz, 11 seçili"));

        // Nothing shown: "Sil" deletes nothing and says why.
        search->clear();
        QTest::keyClicks(search, "yok boyle");
        QCOMPARE(grid->model()->rowCount(), 0);
        w.ui.answers.push_back(true);
        w.click("CihazSilButon");
        QCOMPARE(w.context.DataModul.CihazTable.rowCount(), 1000);
        QVERIFY(w.ui.questions.empty());
        QCOMPARE(w.ui.messages.size(), std::size_t(1));
        search->clear();
        QCOMPARE(grid->model()->rowCount(), 1000);
    }

    // A name too long for its column shows whole in a tool tip; a short one has none.
    void aNameCutShortShowsWholeInItsToolTip() {
        const std::string longName = "Merkez Bina Arka Kap\xFD Giri\xFEi";
        MainWindow w(kCihazHeader + deviceRow(1, longName, 0) + deviceRow(2, "Ambar", 0));
        w.find<QTabWidget>("Sayfalar")->setCurrentIndex(1);
        auto* grid = w.grid("CihazGrid");
        QApplication::processEvents();
        const auto tipAt = [&](int row) {
            QToolTip::hideText();
            const QRect cell = grid->visualRect(grid->model()->index(row, 2));
            QHelpEvent help(QEvent::ToolTip, cell.center(),
                            grid->viewport()->mapToGlobal(cell.center()));
            QApplication::sendEvent(grid->viewport(), &help);
            return QToolTip::isVisible() ? QToolTip::text() : QString();
        };
        QCOMPARE(tipAt(1), QString());
        QCOMPARE(tipAt(0), QString("Merkez Bina Arka Kapı Girişi"));
    }
};

QTEST_MAIN(MainWindowUseTest)
#include "MainWindowUseTest.moc"
