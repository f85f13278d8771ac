// Opening the personnel window on 100,000 persons (shown, scrolled to the end and back) and
// saving them, each against the same on 100 persons.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QScrollBar>
#include <QTableView>

#include "Ratios.h"
#include "RawFile.h"
#include "device/SimulatedDevice.h"
#include "forms/CihazSecimUnit.h"
#include "forms/PersonelUnit.h"
#include "personnel/PersonnelCommands.h"
#include "program/Startup.h"

namespace kestrova::bench {
namespace {

// Members are built in the order they are declared: context needs folder, and picker is made last
// from a table inside context. Destruction runs the other way, so picker goes before the table it
// was given.
struct Program {
    std::string folder;
    ProgramContext context;
    SilentUi ui;
    std::unique_ptr<TCihazSecimForm> picker;

    explicit Program(int persons)
        : folder(benchFolder("personnel-" + std::to_string(persons))), context(folder) {
        runStartup(context);
        MemTable& t = context.DataModul.PersonelTable;
        // The controls are off while the rows go in and on again before the picker is made.
        t.disableControls();
        for (int i = 0; i < persons; ++i) {
            t.append();
            t.setInteger("PersonelNo", 1000 + i);
            t.setInteger("KartNo", 700000 + i);
            t.setInteger("Yetki", i % 4);
            // Values run from 0 to 9998 and then repeat, so row 9999 has 0 again.
            t.setInteger("Sifre", i % 9999);
            t.setInteger("IzinDurum", i % 2);
            t.setInteger("Secim", i % 3 == 0);
            t.post();
        }
        t.enableControls();
        picker = std::make_unique<TCihazSecimForm>(context.DataModul.CihazTable);
    }
};

// The program and its rows are prepared once, outside the timed loop. Building the form, showing
// it, scrolling and destroying it are all inside, so each iteration pays for a new window.
void BM_OpenPersonnelWindow(benchmark::State& state) {
    Program program(static_cast<int>(state.range(0)));
    SilentUi ui;
    for (auto _ : state) {
        SimulatedDevice unused(program.folder + "SanalCihazlar.json");  // never called here
        TPersonelForm form(program.context, unused, ui, program.picker.get());
        form.show();
        // Handles the show and layout events first, so that the scroll bar's maximum below
        // reflects the rows.
        QApplication::processEvents();
        auto* grid = form.findChild<QTableView*>("PersonelGrid");
        grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
        // Lets the end of the list be painted. Without a turn of the event loop here, the two
        // jumps would collapse into one and the last rows would never be drawn.
        QApplication::processEvents();
        grid->verticalScrollBar()->setValue(0);
        QApplication::processEvents();
        form.hide();
    }
}

// Filling the table is not timed; each iteration saves the same rows again.
void BM_SavePersonnel(benchmark::State& state) {
    Program program(static_cast<int>(state.range(0)));
    SilentUi ui;
    for (auto _ : state) savePersonnel(program.context, ui);
}

BENCHMARK(BM_OpenPersonnelWindow)->Arg(100)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SavePersonnel)->Arg(100)->Arg(100000)->Unit(benchmark::kMillisecond);

const bool registered = [] {
    // The names carry the argument given to Arg, because the reporter looks them up in that form.
    // A goal of 0 prints the ratio without a goal or a verdict.
    addRatio("Personnel window open+scroll: 100,000 / 100 persons", "BM_OpenPersonnelWindow/100000",
             "BM_OpenPersonnelWindow/100", 0);
    addRatio("Personnel save: 100,000 / 100 persons", "BM_SavePersonnel/100000",
             "BM_SavePersonnel/100", 0);
    addNote(
        "(goal: no pause a person would notice: the 100,000-person times above stay far "
        "below 100 ms)");
    return true;
}();

}  // namespace
}  // namespace kestrova::bench
