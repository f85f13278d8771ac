// Takes a picture of each page of the main window on a program folder (after a transfer, so
// the transfer page shows statuses), for people to look at. Not a test: nothing is compared.
//   kestrova_screenshots PROGRAM_FOLDER OUTPUT_FOLDER
#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include "device/SimulatedDevice.h"
#include "devices/DeviceList.h"
#include "forms/AnaUnit.h"
#include "forms/CihazUnit.h"
#include "forms/PersonelUnit.h"
#include "support/Files.h"
#include "widgets/Style.h"

using namespace kestrova;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 3) return 2;
    applyKestrovaLook(app);
    ProgramContext context(argv[1]);
    SimulatedDevice device(context.ProgramFolder + "SanalCihazlar.json");
    SilentUi dialogs;
    TAnaForm form(context, device, dialogs);
    form.show();
    const QString out = QString::fromLocal8Bit(argv[2]) + QLatin1Char('/');
    QTimer::singleShot(300, [&] {
        auto* pages = form.findChild<QTabWidget*>("Sayfalar");
        form.findChild<QPushButton*>("AktarButon")->click();
        // The run goes on its own thread: the pictures show it ended.
        for (int wait = 0; wait < 600 && !form.findChild<QPushButton*>("DurdurButon")->isHidden();
             ++wait)
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        const char* names[] = {"1-hareketleri-aktar.png", "2-cihaz-ayarlari.png", "3-ayarlar.png"};
        for (int page = 0; page < 3; ++page) {
            pages->setCurrentIndex(page);
            if (page == 2) form.findChild<QCheckBox*>("YedekBox")->setChecked(true);
            QApplication::processEvents();
            form.grab().save(out + QLatin1String(names[page]));
        }
        // The device dialog on the first device, and the personnel window.
        form.cihazSecimForm();
        startEditDevice(context);
        {
            TCihazForm dialog(context, dialogs, &form);
            dialog.show();
            QApplication::processEvents();
            dialog.grab().save(out + QLatin1String("4-cihaz-ekle-duzenle.png"));
            dialog.IptalButonClick();
        }
        SimulatedDevice personelDevice(context.ProgramFolder + "SanalCihazlar.json");
        TPersonelForm personel(context, personelDevice, dialogs, form.cihazSecimForm(), &form);
        personel.show();
        QApplication::processEvents();
        personel.grab().save(out + QLatin1String("5-personel-kayitlari.png"));
        personel.hide();
        QApplication::quit();
    });
    return QApplication::exec();
}
