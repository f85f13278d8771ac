// Every window on a small screen at twice the scale (1280 × 800 at QT_SCALE_FACTOR=2, which
// leaves 640 × 400): each one opens wholly on the screen, title bar included, and its buttons
// lie within it. The screen is the offscreen platform's, set up before the application starts.
#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QMessageBox>
#include <QScreen>
#include <QTabWidget>
#include <QtTest>

#include "MainWindowFixture.h"
#include "ModalHelper.h"
#include "devices/DeviceList.h"
#include "forms/CihazUnit.h"
#include "forms/PersonelSecimUnit.h"
#include "forms/PersonelUnit.h"
#include "widgets/DateBox.h"
#include "widgets/QtDialogs.h"
#include "widgets/Style.h"

using namespace kestrova;
using namespace kestrova::test;

namespace {

// Builds a device file of 300 tab-separated rows, each ended by CRLF, so that the grid has far
// more rows than a 400-high screen can show. For n = 7 the row starts "7", "Cihaz 7", "7".
std::string manyDevices() {
    std::string file = kCihazHeader;
    for (int n = 1; n <= 300; ++n)
        file += std::to_string(n) + "\tCihaz " + std::to_string(n) + "\t" + std::to_string(n) +
                "\t1\t10.0.0.1\t0\t5005\t1\t\t\t\t\t0\r\n";
    return file;
}

// Says what does not fit, or nothing.
QString misfit(QWidget* window) {
    // Qt gives this in device-independent pixels, the unit of the window geometry below, so at
    // twice the scale the limit is 640 × 400 and not 1280 × 800.
    const QRect screen = window->screen()->availableGeometry();
    QString said;
    // frameGeometry() counts the title bar and borders, which geometry() leaves out.
    if (!screen.contains(window->frameGeometry()))
        said += QString("%1: %2,%3 %4x%5 on %6x%7; ")
                    .arg(window->objectName())
                    .arg(window->frameGeometry().x())
                    .arg(window->frameGeometry().y())
                    .arg(window->frameGeometry().width())
                    .arg(window->frameGeometry().height())
                    .arg(screen.width())
                    .arg(screen.height());
    // The search is recursive and also finds buttons of dialogs that are children of this window,
    // hence the window() test. isVisibleTo() drops buttons on tab pages that are not current, so a
    // caller has to select each page in turn.
    for (QPushButton* b : window->findChildren<QPushButton*>()) {
        if (b->window() != window || !b->isVisibleTo(window)) continue;
        // The button's position is relative to its own parent. Mapped to the window it can be
        // compared with rect(), which starts at 0,0 and excludes the frame.
        const QRect at(b->mapTo(window, QPoint()), b->size());
        if (!window->rect().contains(at)) said += b->objectName() + " outside; ";
    }
    return said;
}

}  // namespace

class ScaleTest : public QObject {
    Q_OBJECT

  private slots:
    // Checks what main() set up: 1280 / 2 = 640 and 800 / 2 = 400. With another screen the other
    // tests would measure against the wrong limits.
    void theScreenIsSmallAndScaled() {
        QCOMPARE(qApp->primaryScreen()->geometry().size(), QSize(640, 400));
        QCOMPARE(qApp->primaryScreen()->devicePixelRatio(), 2.0);
    }

    // The main window on each page, also when it was last closed larger than this screen.
    void theMainWindowFits() {
        // The saved size of 1100 × 700 exceeds 640 × 400 both ways, so the window passes only if
        // it does not keep that size.
        for (const char* saved : {"", "[Pencere]\r\nAnaPencere=20,20,1100,700,0\r\n"}) {
            MainWindow w(manyDevices(), [&](TestFolder& folder) {
                if (*saved) folder.write("Ayarlar.ini", saved);
            });
            QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
            auto* pages = w.find<QTabWidget>("Sayfalar");
            for (int page = 0; page < pages->count(); ++page) {
                pages->setCurrentIndex(page);
                // Lets pending layout work for the newly chosen page finish before its buttons are
                // measured.
                QApplication::processEvents();
                const QString said = misfit(w.form.get());
                QVERIFY2(said.isEmpty(), qPrintable(said));
            }
            // Buttons could all fit because the grid was squeezed to almost nothing; this keeps
            // some of its height.
            QVERIFY(w.grid("CihazGrid")->height() > 60);
        }
    }

    // The calendar of a date box, opened by its button: every one of its six weeks is seen
    // whole, the last included.
    void theCalendarShowsEveryWeek() {
        MainWindow w(manyDevices());
        w.find<QTabWidget>("Sayfalar")->setCurrentIndex(2);
        w.find<QCheckBox>("YedekBox")->setChecked(true);
        auto* box = w.find<DateBox>("TarihindenEdit");
        QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
        box->findChild<QAction*>("TakvimAction")->trigger();
        QCalendarWidget* calendar = nullptr;
        // The assignment sits inside the retried condition, so the calendar may appear some time
        // after the trigger, and the pointer is set once the check passes.
        QTRY_VERIFY((calendar = box->findChild<QCalendarWidget*>()) && calendar->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(calendar->window()));
        auto* weeks = calendar->findChild<QTableView*>();
        QVERIFY(weeks);
        const int last = weeks->model()->rowCount() - 1;
        QCOMPARE(last, 6);  // the day names and six weeks
        // The bottom edge of the last row in viewport coordinates. With unscrolled rows 20 high,
        // row 6 starts at 120 and ends at 140, so a viewport of 139 would fail.
        const int bottom = weeks->rowViewportPosition(last) + weeks->rowHeight(last);
        QVERIFY2(bottom <= weeks->viewport()->height(),
                 qPrintable(QString("the last week ends at %1 of %2")
                                .arg(bottom)
                                .arg(weeks->viewport()->height())));
        QVERIFY2(misfit(calendar->window()).isEmpty(), qPrintable(misfit(calendar->window())));
        calendar->window()->close();
    }

    // The dialogs, each as it opens.
    void theDialogsFit() {
        MainWindow w(manyDevices());
        TPersonelForm personel(w.context, w.recorder, w.ui, w.form->cihazSecimForm(), w.form.get());
        startEditDevice(w.context);
        TCihazForm device(w.context, w.ui, w.form.get());
        // Opened with show(), which does not block, and one at a time.
        for (QWidget* dialog : std::initializer_list<QWidget*>{&device, w.form->cihazSecimForm(),
                                                               w.form->zamanAyarForm(), &personel,
                                                               personel.personelSecimForm()}) {
            dialog->show();
            QVERIFY(QTest::qWaitForWindowExposed(dialog));
            const QString said = misfit(dialog);
            // Hidden before the check, because a failing QVERIFY2 returns from the test at once.
            dialog->hide();
            QVERIFY2(said.isEmpty(), qPrintable(said));
        }
        device.IptalButonClick();
        // A question.
        QtDialogs dialogs;
        dialogs.setParent(w.form.get());
        // Starts non-empty, so the final check also fails if the box never appears and the handler
        // never runs.
        QString said = "not shown";
        // Registered before confirm(), since the box has to be measured and closed while that call
        // is still waiting for an answer.
        onNextModal([&](QWidget* box) {
            said = misfit(box);
            box->close();
        });
        dialogs.confirm("UYARI", "Silmek istediğinizden emin misiniz?");
        QVERIFY2(said.isEmpty(), qPrintable(said));
    }
};

int main(int argc, char** argv) {
    // A 1280 × 800 screen with window frames, at twice the scale.
    QTemporaryDir dir;
    QFile config(dir.filePath("screen.json"));
    if (!config.open(QIODevice::WriteOnly)) return 1;
    // The frame margins give windows a title bar to be counted. The screen's own dpr stays 1
    // because QT_SCALE_FACTOR multiplies it: 1 × 2 gives the 2.0 that the first test expects.
    config.write(R"({"windowFrameMargins": true, "screens": [{"name": "Kucuk", "x": 0, "y": 0,
        "width": 1280, "height": 800, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    // Closing flushes the text to disk before the platform plugin reads it.
    config.close();
    // Both variables are read while QApplication is constructed, so they must be set before it.
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.fileName().toLocal8Bit());
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);
    // Style sheets change the sizes of widgets, so the windows are measured with the program's
    // own.
    app.setStyleSheet(kestrovaStyleSheet());
    ScaleTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "ScaleTest.moc"
