#pragma once
// The main window over a temporary program folder, for the window tests: the folder is prepared
// first, then the window is created (which runs the start-up) and shown. Its component is a
// recording fake, or the simulated terminals when the folder holds SanalCihazlar.json.

#include <QPushButton>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QtTest>
#include <functional>
#include <memory>

#include "../core/RecordingDevice.h"
#include "../core/ScriptedUi.h"
#include "../core/TestFolder.h"
#include "device/SimulatedDevice.h"
#include "forms/AnaUnit.h"
#include "widgets/MemTableModel.h"
#include "widgets/TerminalWorker.h"
#include "widgets/WorkerDeviceControl.h"

namespace kestrova::test {

inline const std::string kCihazHeader =
    "CihazNo\tCihazAdi\tMakineNo\tBaglantiTipi\tIPAdres\tParola\tPort\tIsaret\tDurum\tAciklama\t"
    "TransferDurumu\tComportNo\tGCTip\r\n";

struct MainWindow {
    TestFolder folder;
    ProgramContext context{folder.path()};
    ScriptedUi ui;
    RecordingDevice recorder;
    std::unique_ptr<SimulatedDevice> simulator;
    // The window calls its component through the terminal worker, as the program does.
    std::unique_ptr<TerminalWorker> worker;
    std::unique_ptr<WorkerDeviceControl> control;
    std::unique_ptr<TAnaForm> form;

    // `cihazlar`: the content of Cihazlar.Dat (none when empty); `prepare` adds other files.
    explicit MainWindow(const std::string& cihazlar = {},
                        const std::function<void(TestFolder&)>& prepare = {}) {
        if (!cihazlar.empty()) folder.write("Cihazlar.Dat", cihazlar);
        if (prepare) prepare(folder);
        if (folder.exists("SanalCihazlar.json"))
            simulator = std::make_unique<SimulatedDevice>(folder.file("SanalCihazlar.json"));
        worker = std::make_unique<TerminalWorker>(device());
        control = std::make_unique<WorkerDeviceControl>(*worker);
        form = std::make_unique<TAnaForm>(context, *control, ui);
        // Terminals in hand beside others get simulated controls of their own on the same file.
        if (simulator)
            form->setControlsInHand([file = folder.file("SanalCihazlar.json")] {
                return std::make_unique<SimulatedDevice>(file);
            });
        form->show();
    }
    DeviceControl& device() {
        return simulator ? static_cast<DeviceControl&>(*simulator) : recorder;
    }
    template <typename T>
    T* find(const char* name) {
        return form->findChild<T*>(name);
    }
    void click(const char* name) { find<QPushButton>(name)->click(); }
    // "Bilgileri Aktar", then the wait for the run to end as the operator waits for it: until
    // "Durdur" is gone again, the window handling its events meanwhile.
    void transfer() {
        click("AktarButon");
        auto* durdur = find<QPushButton>("DurdurButon");
        QTRY_VERIFY_WITH_TIMEOUT(durdur->isHidden(), 60000);
    }
    QTableView* grid(const char* name) { return find<QTableView>(name); }
    void chooseRow(int row) {
        auto* devices = grid("CihazGrid");
        devices->setCurrentIndex(devices->model()->index(row, 1));
    }
    std::string file() { return folder.read("Cihazlar.Dat"); }
};

inline MemTableModel* modelOf(QTableView* view) {
    return memTableModelOf(view->model());
}

// Clicks the tick box of a cell the way a user does.
inline void clickCheck(QTableView* view, int row, int column) {
    QStyleOptionViewItem option;
    option.initFrom(view);
    option.rect = view->visualRect(view->model()->index(row, column));
    option.features |= QStyleOptionViewItem::HasCheckIndicator;
    const QRect box =
        view->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, view);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, box.center());
}

}  // namespace kestrova::test
