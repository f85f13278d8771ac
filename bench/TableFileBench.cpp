// SaveTableFile of a 100,000-row personnel table and a 1,000-row device table against a plain
// atomic replace of the same bytes (write, fsync, rename, folder fsync), as the save does.
// LoadTableFile is timed alone: what a person feels of it is the program's start-up, which the
// window benchmark compares on large and empty tables.
#include <benchmark/benchmark.h>

#include "Ratios.h"
#include "RawFile.h"
#include "data/DataUnit.h"
#include "data/TableFile.h"

namespace kestrova::bench {
namespace {

void fillPersonnel(MemTable& table, int rows) {
    table.open();
    table.disableControls();
    for (int i = 0; i < rows; ++i) {
        table.append();
        table.setInteger(0, 1000 + i);
        table.setInteger(1, 5000000 + i * 7);
        table.setInteger(2, i % 4);
        table.setInteger(3, (i * 7919) % 100000);
        table.setInteger(4, i % 2);
        table.setInteger(5, i % 3 == 0);
        table.post();
    }
    table.enableControls();
}

void fillDevices(MemTable& table, int rows) {
    table.open();
    for (int i = 0; i < rows; ++i) {
        table.append();
        table.setInteger("CihazNo", i + 1);
        table.setText("CihazAdi", "Giriş Kapısı " + std::to_string(i));
        table.setInteger("MakineNo", i + 1);
        table.setInteger("BaglantiTipi", 1 + i % 3);
        table.setText("IPAdres", "192.168.1." + std::to_string(i % 250));
        table.setText("Parola", "0");
        table.setInteger("Port", 5005);
        table.setInteger("Isaret", 1);
        table.setInteger("GCTip", i % 3);
        table.post();
    }
}

struct Fixture {
    TDataModul data;
    std::string folder = benchFolder("tables");
    std::string bytes;
    Fixture(bool personnel, int rows) {
        if (personnel)
            fillPersonnel(data.PersonelTable, rows);
        else
            fillDevices(data.CihazTable, rows);
        bytes = TableFileText(table(personnel));
    }
    MemTable& table(bool personnel) { return personnel ? data.PersonelTable : data.CihazTable; }
};

void BM_SaveTableFile(benchmark::State& state, bool personnel, int rows) {
    Fixture f(personnel, rows);
    for (auto _ : state) SaveTableFile(f.table(personnel), f.folder + "t.Dat");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.bytes.size()));
}

void BM_RawAtomicReplace(benchmark::State& state, bool personnel, int rows) {
    Fixture f(personnel, rows);
    for (auto _ : state) rawAtomicReplace(f.folder + "raw.Dat", f.bytes);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.bytes.size()));
}

void BM_LoadTableFile(benchmark::State& state, bool personnel, int rows) {
    Fixture f(personnel, rows);
    SaveTableFile(f.table(personnel), f.folder + "t.Dat");
    for (auto _ : state) LoadTableFile(f.table(personnel), f.folder + "t.Dat");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.bytes.size()));
}

BENCHMARK_CAPTURE(BM_SaveTableFile, personnel100k, true, 100000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RawAtomicReplace, personnel100k, true, 100000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadTableFile, personnel100k, true, 100000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SaveTableFile, devices1k, false, 1000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RawAtomicReplace, devices1k, false, 1000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadTableFile, devices1k, false, 1000)->Unit(benchmark::kMillisecond);

const bool registered = [] {
    addRatio("SaveTableFile, 100,000 persons / plain atomic replace",
             "BM_SaveTableFile/personnel100k", "BM_RawAtomicReplace/personnel100k", 1.3);
    addRatio("SaveTableFile, 1,000 devices / plain atomic replace", "BM_SaveTableFile/devices1k",
             "BM_RawAtomicReplace/devices1k", 1.3);
    return true;
}();

}  // namespace
}  // namespace kestrova::bench
