// The window program's start-up to its first painted main window, with 100,000 persons and
// 1,000 devices in its table files, against the same start-up with empty tables: what a person
// feels of loading the table files.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <filesystem>

#include "Ratios.h"
#include "RawFile.h"
#include "data/DataUnit.h"
#include "data/TableFile.h"
#include "device/SimulatedDevice.h"
#include "forms/AnaUnit.h"
#include "forms/PersonelUnit.h"
#include "program/ProgramContext.h"

namespace kestrova::bench {
namespace {

// A program folder whose table files hold `devices` devices and `persons` persons.
std::string programFolder(int devices, int persons) {
    const std::string folder =
        benchFolder("startup-" + std::to_string(devices) + "-" + std::to_string(persons));
    std::filesystem::create_directories(folder + "Data");
    TDataModul data;
    MemTable& cihaz = data.CihazTable;
    cihaz.open();
    for (int i = 0; i < devices; ++i) {
        cihaz.append();
        cihaz.setInteger("CihazNo", i + 1);
        cihaz.setText("CihazAdi", "Kapı " + std::to_string(i));
        cihaz.setInteger("MakineNo", i + 1);
        cihaz.setInteger("BaglantiTipi", 1 + i % 3);
        cihaz.setText("IPAdres", "192.168.1." + std::to_string(i % 250));
        cihaz.setInteger("Port", 5005);
        cihaz.setInteger("Isaret", i % 2);
        cihaz.post();
    }
    SaveTableFile(cihaz, folder + "Cihazlar.Dat");
    MemTable& personel = data.PersonelTable;
    personel.open();
    personel.disableControls();
    for (int i = 0; i < persons; ++i) {
        personel.append();
        personel.setInteger("PersonelNo", 1000 + i);
        personel.setInteger("KartNo", 700000 + i);
        personel.setInteger("Yetki", i % 4);
        personel.setInteger("Sifre", i % 9999);
        personel.post();
    }
    personel.enableControls();
    SaveTableFile(personel, folder + "Data/Personel.PDT");
    return folder;
}

void BM_StartupToFirstPaint(benchmark::State& state) {
    const std::string folder =
        programFolder(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) {
        ProgramContext context(folder);
        SimulatedDevice cc(folder + "SanalCihazlar.json"),
            personelCC(folder + "SanalCihazlar.json");
        SilentUi ui;
        TAnaForm form(context, cc, ui);
        TPersonelForm personelForm(context, personelCC, ui, form.cihazSecimForm(), &form);
        form.setPersonelForm(&personelForm);
        form.show();
        QApplication::processEvents();
        benchmark::DoNotOptimize(form.grab());
    }
}

BENCHMARK(BM_StartupToFirstPaint)
    ->Args({0, 0})
    ->Args({1000, 100000})
    ->Unit(benchmark::kMillisecond);

const bool registered = [] {
    addRatio("Start-up to first paint: 100,000 persons, 1,000 devices / empty tables",
             "BM_StartupToFirstPaint/1000/100000", "BM_StartupToFirstPaint/0/0", 1.2);
    return true;
}();

}  // namespace
}  // namespace kestrova::bench
