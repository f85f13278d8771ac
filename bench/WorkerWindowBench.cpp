// The window while slow terminals answer: every call takes 2 s, and the transfer's terminal takes
// 30 s to load its log (a large log on a slow link). Measured: the longest pause of the window's
// event loop during a transfer, a copy and a send (goal below 50 ms), and the time from a press
// of "Durdur" or a close request, made during the long load, to the window's answer (goal below
// 100 ms). Every terminal call is made by the terminal worker, as in the program.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <fstream>

#include "Ratios.h"
#include "RawFile.h"
#include "device/ConnectCurrentDevice.h"
#include "device/SimulatedDevice.h"
#include "forms/AnaUnit.h"
#include "personnel/PersonnelCommands.h"
#include "personnel/TemplateFile.h"
#include "program/Startup.h"
#include "support/Cp1254.h"
#include "support/Text.h"
#include "widgets/QtDialogs.h"
#include "widgets/TerminalWorker.h"
#include "widgets/WorkerDeviceControl.h"

namespace kestrova::bench {
namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The window's boxes answered at once, so that only the run is timed; progress is the real one.
class QuietDialogs : public QtDialogs {
  public:
    using QtDialogs::QtDialogs;
    void showMessage(const std::string&) override {}
    void showError(const std::string& text) override { errors += text + "\n"; }
    bool confirm(const std::string&, const std::string&) override { return true; }
    bool confirmDefaultNo(const std::string&, const std::string&) override { return false; }
    std::string errors;
};

// The longest gap between two turns of the window's event loop, seen by a 5 ms timer.
class PauseMeter {
  public:
    PauseMeter() {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            longest_ = std::max(longest_, msSince(last_));
            last_ = Clock::now();
        });
    }
    void start() {
        longest_ = 0;
        last_ = Clock::now();
        timer_.start(5);
    }
    // The longest pause since start(), less the timer's own interval.
    double stop() {
        longest_ = std::max(longest_, msSince(last_));
        timer_.stop();
        return std::max(0.0, longest_ - 5);
    }

  private:
    QTimer timer_;
    Clock::time_point last_;
    double longest_ = 0;
};

void write(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Two terminals over Ethernet: the first with a log that takes 30 s to load, the second with one
// person enrolled; one person on the PC with a template, to send.
std::string prepareFolder() {
    const std::string folder = benchFolder("slow-terminals-window");
    std::filesystem::remove_all(folder);
    write(folder + "Cihazlar.Dat",
          "CihazNo\tCihazAdi\tMakineNo\tBaglantiTipi\tIPAdres\tParola\tPort\tIsaret\tDurum\t"
          "Aciklama\tTransferDurumu\tComportNo\tGCTip\r\n"
          "1\tBir\t1\t1\t10.0.0.1\t0\t5005\t1\t\t\t\t\t0\r\n"
          "2\tIki\t2\t1\t10.0.0.2\t0\t5005\t0\t\t\t\t\t0\r\n");
    write(folder + "Backup/.keep", "");
    write(folder + "Data/Personel.PDT",
          "PersonelNo\tKartNo\tYetki\tSifre\tIzinDurum\tSecim\r\n501\t0\t0\t0\t1\t1\r\n");
    write(folder + "SanalCihazlar.json",
          R"({"terminals":[)"
          R"({"machineNumber":1,"ethernet":{"ip":"10.0.0.1","port":5005,"password":0},)"
          R"("log":[[101,1,2024,3,5,8,7,45]],"faults":{"callDelayMs":2000,"loadDelayMs":28000}},)"
          R"({"machineNumber":2,"ethernet":{"ip":"10.0.0.2","port":5005,"password":0},)"
          R"("users":[{"person":7,"backup":0,"template":[1,2,3]}],)"
          R"("faults":{"callDelayMs":2000}}]})");
    return folder;
}

// Posts a press and a release of the left button on `button`, as a click of the operator.
void postClick(QWidget* button) {
    const QPointF at = QRectF(button->rect()).center();
    const QPointF global = button->mapToGlobal(at);
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
        QCoreApplication::postEvent(
            button,
            new QMouseEvent(type, at, global, Qt::LeftButton,
                            type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                            Qt::NoModifier));
}

void note(const char* what, double ms, double goal) {
    char line[200];
    std::snprintf(line, sizeof line, "%s: %.1f ms (goal: below %.0f ms)%s", what, ms, goal,
                  ms < goal ? "" : "  ABOVE GOAL");
    addNote(line);
}

// Clicks "Bilgileri Aktar" and runs the window's event loop until the run has ended.
void transferInWindow(TAnaForm& form) {
    auto* durdur = form.findChild<QPushButton*>("DurdurButon");
    form.findChild<QPushButton*>("AktarButon")->click();
    QEventLoop loop;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (durdur->isHidden()) loop.quit();
    });
    watch.start(10);
    loop.exec();
}

void BM_WindowWithSlowTerminals(benchmark::State& state) {
    const std::string folder = prepareFolder();
    double transferPause = 0, copyPause = 0, sendPause = 0, stopAnswer = -1, closeAnswer = -1;
    for (auto _ : state) {
        ProgramContext context(folder);
        QuietDialogs dialogs;
        TerminalWorker worker([path = folder + "SanalCihazlar.json"] {
            return std::make_unique<SimulatedDevice>(path);
        });
        WorkerDeviceControl cc(worker);
        TAnaForm form(context, cc, dialogs);
        dialogs.setParent(&form);
        form.show();
        auto* durdur = form.findChild<QPushButton*>("DurdurButon");

        // During the long load: "Durdur" at 6 s, a close request at 9 s, answered "Evet".
        Clock::time_point pressed;
        QObject::connect(durdur, &QPushButton::clicked, [&] {
            if (durdur->text() == QString::fromUtf8(kDurduruluyor)) stopAnswer = msSince(pressed);
        });
        QTimer::singleShot(6000, [&] {
            pressed = Clock::now();
            postClick(durdur);
        });
        QTimer::singleShot(9000, [&] {
            const Clock::time_point asked = Clock::now();
            QMetaObject::invokeMethod(
                &form,
                [&form, &closeAnswer, asked] {
                    form.close();
                    if (auto* box = form.findChild<QMessageBox*>("KapatmaSorusu");
                        box && box->isVisible()) {
                        closeAnswer = msSince(asked);
                        QTimer::singleShot(200, box,
                                           [box] { postClick(box->button(QMessageBox::Yes)); });
                    }
                },
                Qt::QueuedConnection);
        });
        PauseMeter meter;
        meter.start();
        transferInWindow(form);
        transferPause = meter.stop();
        if (form.isVisible()) addNote("The window did not close after the device in hand.");

        // The copy and the send as the personnel window makes them, on the second terminal.
        runStartup(context);
        MemTable& devices = context.DataModul.CihazTable;
        devices.locate("CihazNo", 2);
        writeTemplateFile(context.path("Data/Parmak-501-0.Piz"), TemplateArray{});
        meter.start();
        if (ConnectCurrentDevice(cc, devices)) {
            listUsersOnDevice(cc, 2, context.DataModul.PersonelTampon, dialogs);
            copyUsersFromDevice(context, cc, 2, dialogs);
        }
        copyPause = meter.stop();
        meter.start();
        if (ConnectCurrentDevice(cc, devices)) sendUsersToDevice(context, cc, 2, dialogs);
        sendPause = meter.stop();
        cc.Disconnect();
        if (!dialogs.errors.empty()) addNote("Errors: " + dialogs.errors);
    }
    note("Longest pause of the window during a transfer (calls of 2 s, a load of 30 s)",
         transferPause, 50);
    note("Longest pause of the window during a copy (calls of 2 s)", copyPause, 50);
    note("Longest pause of the window during a send (calls of 2 s)", sendPause, 50);
    note("From \"Durdur\" to the window's answer, during the load", stopAnswer, 100);
    note("From a close request to the window's question, during the load", closeAnswer, 100);
}

BENCHMARK(BM_WindowWithSlowTerminals)->Unit(benchmark::kMillisecond)->Iterations(1);

// A large site in the window: 200 terminals whose every call takes 10 ms, 8 in hand, each with a
// simulated control of its own. Measured: the window's longest pause during the run, and the
// time from "Durdur", pressed half a second in, to the end of the run, in terminal calls.
void BM_WindowWithTerminalsInHand(benchmark::State& state) {
    constexpr int kTerminals = 200, kCallMs = 10;
    const std::string folder = benchFolder("inhand-window");
    std::filesystem::remove_all(folder);
    std::string devices =
        "CihazNo\tCihazAdi\tMakineNo\tBaglantiTipi\tIPAdres\tPort\tIsaret\tGCTip\r\n";
    std::string terminals = R"({"terminals":[)";
    for (int i = 1; i <= kTerminals; ++i) {
        const std::string ip = format("10.0.%d.%d", i / 250, i % 250 + 1);
        devices += format("%d\tKapi %d\t%d\t1\t%s\t5005\t1\t0\r\n", i, i, i, ip.c_str());
        terminals +=
            (i > 1 ? "," : "") + format(R"({"machineNumber":%d,"ethernet":{"ip":"%s","port":5005,)"
                                        R"("password":0},"generateLog":{"count":3,"seed":%d,)"
                                        R"("from":"2024-01-01"},"faults":{"callDelayMs":%d}})",
                                        i, ip.c_str(), i, kCallMs);
    }
    write(folder + "Cihazlar.Dat", devices);
    write(folder + "SanalCihazlar.json", terminals + "]}");
    write(folder + "Backup/.keep", "");
    write(folder + "Ayarlar.ini", "[Ayarlar]\r\nAyniAndaCihaz=8\r\n");
    const std::string simulator = folder + "SanalCihazlar.json";
    double runPause = 0, stopCalls = -1;
    for (auto _ : state) {
        for (const bool stopping : {false, true}) {
            std::filesystem::remove(folder + "Hareketler.txt");
            ProgramContext context(folder);
            QuietDialogs dialogs;
            TerminalWorker worker(
                [simulator] { return std::make_unique<SimulatedDevice>(simulator); });
            WorkerDeviceControl cc(worker);
            TAnaForm form(context, cc, dialogs);
            form.setControlsInHand(
                [simulator] { return std::make_unique<SimulatedDevice>(simulator); });
            dialogs.setParent(&form);
            form.show();
            Clock::time_point pressed;
            if (stopping)
                QTimer::singleShot(500, [&] {
                    pressed = Clock::now();
                    postClick(form.findChild<QPushButton*>("DurdurButon"));
                });
            PauseMeter meter;
            meter.start();
            transferInWindow(form);
            if (stopping)
                stopCalls = msSince(pressed) / kCallMs;
            else
                runPause = meter.stop();
            if (!dialogs.errors.empty()) addNote("Errors: " + dialogs.errors);
        }
    }
    note("Longest pause of the window during a run of 200 terminals, 8 in hand", runPause, 50);
    addNote(
        format("From \"Durdur\" to the end of the run in the window, 8 in hand: %.1f terminal "
               "calls of %d ms",
               stopCalls, kCallMs));
}

BENCHMARK(BM_WindowWithTerminalsInHand)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace kestrova::bench
